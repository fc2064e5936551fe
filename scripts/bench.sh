#!/usr/bin/env bash
# Builds the benchmarks and prints every figure: the reply repair's throughput and scaling
# against the literal algorithm, the keyboard filter's cost per event and its allocations,
# the GUI thread's longest stall during a stalled lookup, and the real client's start-up
# times, lookup turnarounds and memory under Xvfb with the demo service, and the lookup's
# turnaround beside the engine's own 302 in the same client, with where its time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh test bench
cmake -S . -B build
cmake --build build -j"$(nproc)" --target quorvex quorvex-demo-service ReplyTextBench \
  KeyboardFilterBench LookupStallBench X11LockBench GrabCount
build/bench/ReplyTextBench --benchmark_out=build/bench/reply-text.json --benchmark_out_format=json
python3 bench/ratios.py build/bench/reply-text.json
build/bench/KeyboardFilterBench
XDG_RUNTIME_DIR=$(mktemp -d) build/bench/LookupStallBench
xvfb-run -a build/bench/X11LockBench
xvfb-run -a build/bench/GrabCount
python3 bench/client_figures.py build "${RUNS:-5}" "${LOOKUP_RUNS:-20}"
python3 bench/turnaround.py build "${TURNAROUND_RUNS:-9}"
