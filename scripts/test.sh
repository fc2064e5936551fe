#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds with warnings as errors, and runs every
# test: unit, integration, GUI (offscreen) and end to end (private Xvfb displays); the unit
# and integration tests again under AddressSanitizer and UBSan; a short run of each fuzzer;
# then the Windows build of the platform layers, cross-compiled with mingw-w64 and run
# under wine.
# Usage: scripts/test.sh [extra ctest arguments for the Linux build]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh test

# Every C++ file as .clang-format has it.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cmake -S . -B build -DQUORVEX_WERROR=ON
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

cmake --preset asan
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)"

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"
ctest --preset fuzz

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUORVEX_BUILD_GUI=OFF -DQUORVEX_BENCH=OFF -DQUORVEX_WERROR=ON
cmake --build build-windows -j"$(nproc)"
# A wine prefix of the build's own; wine's Mono and Gecko installers are not wanted.
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a sh -c 'cd build-windows && ctest --output-on-failure; status=$?; wineserver -k 2>/dev/null; exit $status'

# --- The Debian packages (tests/package): built from the build above, installed with apt-get,
# the installed exam session run under Xvfb, the fleet playbook run against this machine, then
# purged. As root only (it skips otherwise); it leaves the machine as it found it.
python3 tests/package/test_package.py build
