#!/usr/bin/env bash
# The firmware transfer benchmark of bench/run-firmware-bench.sh with the console built for Windows
# and run under Wine: three full transfers of the largest image from the Windows console to the
# Linux simulator (paced at 19200 baud), whose pseudo-terminal is the COM port COM8 of the Windows
# tests' own prefix, mapped by tests/support/wine_clocksim_driver.py as it is for
# tst_clocks_over_port (so do not run it while the Windows tests run). First the same transfer with
# nothing but Win32's serial calls (bench/serial_floor_win.cpp): what Wine itself takes. Builds
# what is missing: the Windows kit (scripts/windows-kit.sh), the two programs in build-windows/ and
# the simulator in build/.
#
#   bench/run-firmware-bench-wine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
port=COM8

CZAS_WINDOWS_KIT=$(scripts/windows-kit.sh)
export CZAS_WINDOWS_KIT
build=$PWD/build-windows
[ -f "$build/CMakeCache.txt" ] || cmake --preset windows-mingw >/dev/null
cmake --build --preset windows-mingw -j "$jobs" --target serial_floor_win firmware_transfer_bench
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target czasomir-clocksim

# The tests' wrapper: their prefix, with no port of the machine's, and the build's DLLs.
run=$build/wine-run
log=$build/logs/firmware-bench-wine.log
mkdir -p "$build/logs"
: >"$log"
exchange=$build/firmware-bench-exchange
driver_pid=
finish() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  "$run" end >>"$log" 2>&1
  return 0
}
trap finish EXIT
"$run" start >>"$log" 2>&1

for program in serial_floor_win firmware_transfer_bench; do
  rm -rf "$exchange"
  ready=$build/logs/firmware-bench-driver.out
  : >"$ready"
  python3 tests/support/wine_clocksim_driver.py "$exchange" "$PWD/build/bin/czasomir-clocksim" "$run" "$port" \
    >"$ready" 2>>"$log" &
  driver_pid=$!
  wait_until 30 grep -qx ready "$ready" || { echo "the simulator's driver did not start; see $log" >&2; exit 1; }
  CZAS_CLOCKSIM_EXCHANGE=$(windows_path "$exchange") "$run" run "$build/bin/$program.exe" 2>>"$log"
  kill "$driver_pid"
  wait "$driver_pid" || true
  driver_pid=
done
