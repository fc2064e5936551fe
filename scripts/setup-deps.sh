#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvex need,
# skipping those already present. Usage: scripts/setup-deps.sh [build|run|test|bench]...
# The same names hold on Debian 12 (bookworm) and 13 (trixie): where a package's name
# carries a version that differs between them, the unversioned name that each release
# points at its own default is used (scripts/fresh-machine.sh proves both).
set -euo pipefail

build_pkgs=(
  cmake g++ make pkg-config git
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev qt6-webengine-private-dev
  qml6-module-qtwebengine qml6-module-qtwebengine-controlsdelegates
  libcurl4-openssl-dev nlohmann-json3-dev libxcb1-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb-xinput-dev libx11-dev libgl-dev libglx-dev dpkg-dev libssl-dev
)
run_pkgs=(
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils x11-xkb-utils wmctrl
  fonts-noto-cjk imagemagick procps ca-certificates python3 coreutils
)
# The Windows build of the platform layers and its test run under wine.
windows_pkgs=(g++-mingw-w64-x86-64-posix wine wine64)
bench_pkgs=(chromium)
# The package test: the fleet playbook and ansible-lint on it, a keyboard that appears during
# the session, file for CPack's shared-library dependencies, lintian on the packages, and a
# real LightDM (with a system D-Bus) on Xorg's dummy driver logging the exam account in.
package_test_pkgs=(ansible-core ansible-lint xinput file lintian lightdm dbus xserver-xorg-core
  xserver-xorg-video-dummy)
# strace: the footprint test traces a whole run; iproute2: the local-address test builds a
# private network of its own; icewm: the lock test's second window manager; x11-apps: xwd
# for the concealment test's window captures; ffmpeg: the concealment test records the
# screen at 100 frames per second and more (x11grab); openssl and
# libnss3-tools (certutil): the https tests make a certificate authority of their own and
# put it in the test account's certificate store. libclang-rt-dev is clang's runtime (the
# sanitizers and libFuzzer) for the release's default clang.
test_pkgs=(clang libclang-rt-dev clang-format python3 coreutils strace iproute2 icewm
  x11-apps ffmpeg openssl libnss3-tools
  "${windows_pkgs[@]}" "${package_test_pkgs[@]}")

[ $# -gt 0 ] || set -- build run
want=()
for role in "$@"; do
  case "$role" in
    build) want+=("${build_pkgs[@]}") ;;
    run) want+=("${run_pkgs[@]}") ;;
    test) want+=("${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}") ;;
    bench) want+=("${bench_pkgs[@]}") ;;
    *) echo "setup-deps: unknown role '$role' (build, run, test or bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# De-duplicate while keeping order.
if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
