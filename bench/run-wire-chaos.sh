#!/usr/bin/env bash
# Wire chaos: the real console polls four simulated clocks on a noisy line for some minutes, then
# checks its gauges against what crossed the line, that nothing was reported and that memory
# stayed flat. Builds what it needs, prints the machine and the figures; exit status 1 when a
# check fails.
#
#   bench/run-wire-chaos.sh [MINUTES] [SEED]      (default 3 minutes, seed 1)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
minutes=${1:-3}
seed=${2:-1}

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target wire_chaos czasomir-clocksim >/dev/null

echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
     "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory;" \
     "$(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
echo "Czasomir $(git describe --always --dirty 2>/dev/null || echo '?')" \
     "($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/CMakeCache.txt)) on Qt $(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null || echo '?')"
echo
build/bin/wire_chaos "$minutes" "$seed"
