#!/usr/bin/env bash
# The firmware transfer benchmark of bench/run-firmware-bench.sh with the console built for Windows
# and run under Wine: three full transfers of the largest image from the Windows console to the
# Linux simulator (paced at 19200 baud), whose pseudo-terminal is a COM port of a Wine prefix of
# the benchmark's own (build-windows/wine-bench), mapped by tests/support/wine_clocksim_driver.py as
# it is for tst_clocks_over_port. First the same transfer with nothing but Win32's serial calls
# (bench/serial_floor_win.cpp): what Wine itself takes. Builds what is missing: the Windows kit
# (scripts/windows-kit.sh), the two programs in build-windows/ and the simulator in build/.
#
#   bench/run-firmware-bench-wine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
port=COM8

CZAS_WINDOWS_KIT=$(scripts/windows-kit.sh)
export CZAS_WINDOWS_KIT
build=$PWD/build-windows
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$build/kit.txt" 2>/dev/null)" != "$CZAS_WINDOWS_KIT" ]; then
  cmake --preset windows-mingw --fresh >/dev/null
  echo "$CZAS_WINDOWS_KIT" >"$build/kit.txt"
fi
cmake --build --preset windows-mingw -j "$jobs" --target serial_floor_win firmware_transfer_bench
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target czasomir-clocksim

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEPREFIX=$build/wine-bench WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
WINEPATH=$(kit_wine_path "$CZAS_WINDOWS_KIT")
export WINEPATH

# One wineserver for the run (the registry's table of serial devices lives as long as it does),
# its output in a file: a wineserver keeps the pipes of whoever started it open, and so do the
# services Wine starts with it.
log=$build/logs/firmware-bench-wine.log
mkdir -p "$build/logs" "$WINEPREFIX"
: >"$log"
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -p >>"$log" 2>&1
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/.czasomir-ready" ]; then
  "$wine" wineboot -i >>"$log" 2>&1 || true # it may say the 32-bit part is missing
  touch "$WINEPREFIX/.czasomir-ready"
fi

exchange=$build/firmware-bench-exchange
for program in serial_floor_win firmware_transfer_bench; do
  rm -rf "$exchange"
  CZAS_CLOCKSIM_EXCHANGE=$(windows_path "$exchange") \
    python3 tests/support/wine_clocksim_driver.py "$exchange" "$PWD/build/bin/czasomir-clocksim" "$wine" "$port" \
    -- "$wine" "$build/bin/$program.exe" 2>>"$log"
done
