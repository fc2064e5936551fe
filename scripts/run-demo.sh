#!/usr/bin/env bash
# Sets up Quorvex on this machine and runs it end to end on the bundled demo exam service
# (http://127.0.0.1:18080/login; exam codes 123456, 234567, 345678).
#
# With a display (DISPLAY set) the real window opens; the invigilator's way out is a
# double-click on the notice at the bottom left and the exam's exit password (123456:
# 314159, 234567: 271828, 345678: 161803; before a lookup the built-in default 000).
# Without a display the demo runs on a private Xvfb screen, walks through an exam as a
# candidate and an invigilator would, saves a screenshot of each step to the folder it
# names, and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh build run
cmake -S . -B build
cmake --build build -j"$(nproc)" --target quorvex quorvex-demo-service

if [ -z "${DISPLAY:-}" ]; then
  shots="$PWD/demo-screenshots"
  rm -rf "$shots"
  echo "run-demo: no display; running under Xvfb, screenshots in $shots"
  exec python3 scripts/demo-walkthrough.py build "$shots"
fi

build/quorvex-demo-service --port 18080 --lifetime-seconds 86400 &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null' EXIT
i=0
until (exec 3<>/dev/tcp/127.0.0.1/18080) 2>/dev/null; do
  kill -0 "$service" 2>/dev/null || { echo "run-demo: the demo service did not start" >&2; exit 1; }
  [ $i -lt 50 ] || { echo "run-demo: the demo service does not answer" >&2; exit 1; }
  sleep 0.1
  i=$((i + 1))
done
build/quorvex "$@"
