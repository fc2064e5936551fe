#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds with warnings as errors, and runs every
# test: unit, integration, GUI (offscreen) and end to end (private Xvfb displays).
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh test
cmake -S . -B build -DQUORVEX_WERROR=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
