#!/bin/sh
# Builds the console, the simulator and the firmware transfer benchmark, then runs it: three full
# transfers of the largest image against the simulator paced at 19200 baud.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target firmware_transfer_bench
exec build/bin/firmware_transfer_bench
