#!/usr/bin/env bash
# Renders docs/windows-console.png: the console built for Windows (build-windows/, made by
# scripts/windows.sh) under Wine, on a virtual display (Xvfb) with Qt's own Windows platform, as
# an operator at a Windows PC sees it. It connects at start-up to COM1, a line on which no clock
# answers (a pseudo-terminal of tests/support/idle_line.py, the only port of the prefix), so the
# picture shows every control; the clocks' readouts stay empty and their gauges at 0. The Wine
# prefix is its own (build-windows/wine-screenshot), so c:\z.cf there is this picture's. The
# picture names the menu bar's items it shows (the PNG text "Czasomir-Menu"), as
# docs/main-window.png names those of the same source's console on Linux, from which it takes them;
# tst_docpictures checks both. scripts/render-docs.sh runs this after making docs/main-window.png.
#
#   scripts/windows-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=$PWD/build-windows
[ -f "$build/bin/czasomir.exe" ] || { echo "build the console for Windows first: scripts/windows.sh" >&2; exit 1; }
picture=$PWD/docs/windows-console.png
wine=$PWD/tests/wine/wine.sh
export WINEPREFIX=$build/wine-screenshot
WINEPATH=$(windows_dll_path "$build")
export WINEPATH
log=$build/logs/windows-screenshot.log
mkdir -p "$build/logs"
: >"$log"

display_pid= line_pid= console_pid=
finish() {
  [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null
  [ -n "$line_pid" ] && kill "$line_pid" 2>/dev/null
  "$wine" end
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
  return 0
}
trap finish EXIT

start_virtual_display 1024x768 "$build/logs/screenshot-xvfb.log"
"$wine" start >>"$log" 2>&1

# COM1 leads to the quiet line, listed in the table of serial devices as a built-in port is.
python3 tests/support/idle_line.py COM1 >>"$log" 2>&1 &
line_pid=$!
wait_until 10 test -L "$WINEPREFIX/dosdevices/com1"
"$wine" run reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v CzasomirCOM1 /t REG_SZ /d COM1 /f >>"$log" 2>&1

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

"$wine" run "$build/bin/czasomir.exe" >>"$log" 2>&1 &
console_pid=$!
wait_until 30 find_window '^Czasomir v[0-9]' || { echo "the console showed no window; see $log" >&2; exit 1; }
sleep 3 # connected, and a few polls gone unanswered
import -window "$window" "$picture"
menu=$(identify -format '%[Czasomir-Menu]' docs/main-window.png)
[ -n "$menu" ] || { echo "docs/main-window.png names no menu items: run scripts/render-docs.sh" >&2; exit 1; }
convert "$picture" -set Czasomir-Menu "$menu" -define png:exclude-chunks=date,time "$picture"
echo "$picture"
