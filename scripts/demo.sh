#!/usr/bin/env bash
# Installs what is missing, builds everything, starts four simulated clocks and runs the console
# against them. The simulated clocks stop when the console closes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

# The simulator registers its port under $XDG_RUNTIME_DIR; give it one if the session has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
build/bin/czasomir-clocksim --name clocksim --clocks 1,2,3,4 --volts 12.0,11.42,11.0,9.5 > /dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "$XDG_RUNTIME_DIR/czasomir/ports/clocksim" ] && break
  sleep 0.1
done
build/bin/czasomir
