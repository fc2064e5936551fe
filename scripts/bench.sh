#!/usr/bin/env bash
# Builds the benchmarks and prints every figure: the reply repair's throughput and scaling
# against the literal algorithm, the keyboard filter's cost per event and its allocations,
# the GUI thread's longest stall during a stalled lookup, and the real client's start-up
# times, lookup turnarounds and memory under Xvfb with the demo service, the lookup's
# turnaround beside the engine's own 302 in the same client, with where its time goes, the
# time from the lookup's reply to lock mode's grabs beside the exam page's first script, the
# cost of an exam page with a one-second clock, and the figures that the end-to-end suites
# print (concealment grabs and the exam page shown again, the hostile table with the flood's
# memory). Chromium's kiosk mode is the baseline wherever one is printed, measured in the same
# run. LONG_RUN=1000 adds the unattended run of that many lookups (about a quarter of an hour).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh test bench
cmake -S . -B build
cmake --build build -j"${JOBS:-$(nproc)}" --target quorvex quorvex-demo-service ReplyTextBench \
  KeyboardFilterBench LookupStallBench X11LockBench GrabCount GrabProbe
# The same client with a start navigation that does not wait, for the one-second wait's share
# of start-up; the service address is the main build's.
url=$(sed -n 's/^QUORVEX_SERVICE_LOGIN_URL:[A-Z]*=//p' build/CMakeCache.txt)
cmake -S . -B build-bench-no-wait -DQUORVEX_START_DELAY_MS=1 -DQUORVEX_SERVICE_LOGIN_URL="$url" \
  -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BENCH=OFF
cmake --build build-bench-no-wait -j"${JOBS:-$(nproc)}" --target quorvex
build/bench/ReplyTextBench --benchmark_out=build/bench/reply-text.json --benchmark_out_format=json
python3 bench/ratios.py build/bench/reply-text.json
build/bench/KeyboardFilterBench
XDG_RUNTIME_DIR=$(mktemp -d) build/bench/LookupStallBench
xvfb-run -a build/bench/X11LockBench
xvfb-run -a build/bench/GrabCount
python3 bench/client_figures.py build "${RUNS:-5}" "${LOOKUP_RUNS:-20}" build-bench-no-wait
python3 bench/turnaround.py build "${TURNAROUND_RUNS:-9}"
python3 bench/clock_page.py build "${CLOCK_RUNS:-5}" "${CLOCK_WINDOW:-20}"
# A suite that fails says so and the figures after it still print.
QUORVEX_BUILD_DIR=build python3 tests/e2e/test_conceal.py 2>&1 | grep -E 'frames|shown|^(OK|FAILED)' ||
  echo "bench: the concealment suite failed"
QUORVEX_BUILD_DIR=build python3 tests/e2e/test_hostile.py 2>&1 |
  sed -n '/^case /,$p' | grep -vE '^(-+|Ran .*|)$' || echo "bench: the hostile suite failed"
if [ -n "${LONG_RUN:-}" ]; then
  python3 bench/long_run.py build "$LONG_RUN"
fi
