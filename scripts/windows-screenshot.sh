#!/usr/bin/env bash
# Renders docs/windows-console.png: the console built for Windows (build-windows/, made by
# scripts/windows.sh) under Wine, on a virtual display (Xvfb) with Qt's own Windows platform, as
# an operator at a Windows PC sees it. It connects at start-up to COM1, a line on which no clock
# answers (a pseudo-terminal of tests/support/idle_line.py), so the picture shows every control;
# the clocks' readouts stay empty and their gauges at 0. The Wine prefix is its own
# (build-windows/wine-screenshot), so c:\z.cf there is this picture's.
#
#   scripts/windows-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=$PWD/build-windows
[ -f "$build/bin/czasomir.exe" ] && [ -f "$build/kit.txt" ] ||
  { echo "build the console for Windows first: scripts/windows.sh" >&2; exit 1; }
kit=$(cat "$build/kit.txt")
picture=$PWD/docs/windows-console.png
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

export WINEPREFIX=$build/wine-screenshot WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPATH=$(kit_wine_path "$kit")
export WINEPATH
log=$build/logs/windows-screenshot.log
mkdir -p "$build/logs"
: >"$log"

display_pid= line_pid= console_pid=
finish() {
  [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null
  [ -n "$line_pid" ] && kill "$line_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
  return 0
}
trap finish EXIT

display_file=$build/logs/screenshot-xvfb.display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >>"$log" 2>&1 &
display_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$display_file")
export DISPLAY

# One wineserver, started before anything else of this prefix (one left over is ended first);
# output to the log, not a pipe: a wineserver keeps the pipes of whoever started it open.
mkdir -p "$WINEPREFIX"
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -p >>"$log" 2>&1
if [ ! -f "$WINEPREFIX/.czasomir-ready" ]; then
  "$wine" wineboot -i >>"$log" 2>&1 || true # it may say the 32-bit part is missing
  touch "$WINEPREFIX/.czasomir-ready"
fi

# COM1, which a new prefix lists in its table of serial devices, leads to the quiet line.
com1=$WINEPREFIX/dosdevices/com1
rm -f "$com1"
python3 tests/support/idle_line.py "$com1" >>"$log" 2>&1 &
line_pid=$!
for _ in $(seq 50); do
  [ -L "$com1" ] && break
  sleep 0.1
done

# The settings: the first port, auto-connect, four named clocks (Windows-1250), clock 2 showing its
# real-time clock, clock 4 off the rotation.
python3 - "$WINEPREFIX/drive_c/z.cf" <<'PY'
import functools, sys
names = ["Hala główna", "Basen", "Boisko", "Sala B"]
body = bytes([0])
for name in names:
    encoded = name.encode("cp1250")
    body += bytes([len(encoded)]) + encoded
body += bytes([1, 1, 1, 0]) + bytes([1, 1, 1, 1]) + bytes([0, 0, 0, 0]) + bytes([3, 2, 3, 3])
body += bytes([0x20, 1])
data = b"zcf" + body
data += bytes([functools.reduce(lambda a, b: a ^ b, data, 0)])
open(sys.argv[1], "wb").write(data)
PY

"$wine" "$build/bin/czasomir.exe" >>"$log" 2>&1 &
console_pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Czasomir v[0-9]' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the console showed no window; see $log" >&2; exit 1; }
sleep 3 # connected, and a few polls gone unanswered
import -window "$window" "$picture"
echo "$picture"
