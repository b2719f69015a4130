#!/usr/bin/env bash
# Builds the console for Windows on this Debian machine and runs its tests under Wine:
#   1. the Windows kit (scripts/windows-kit.sh: Qt and libjpeg-turbo for MinGW-w64; nothing to do
#      when it is cached),
#   2. the project with the windows-mingw preset, in build-windows/,
#   3. the Windows test programs under Wine, in a Wine prefix of their own (build-windows/wine),
#      each bounded by a time-out, and the serial port against a pseudo-terminal mapped as a COM
#      port of that prefix.
# Ends with the line "N passed, N failed" and exits non-zero on any failure. Logs are in
# build-windows/logs.
#
#   scripts/windows.sh        (CZAS_JOBS jobs, by default one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
test_timeout=120
far_end_port=COM7

say() { echo "windows: $*" >&2; }
now() { date +%s%N; }
since() { local tenths=$((($(now) - $1) / 100000000)); echo "$((tenths / 10)).$((tenths % 10)) s"; }

needed=(wine wine64 python3 fonts-liberation2 fonts-crosextra-carlito coreutils)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "missing Debian packages: ${missing[*]}; install them with scripts/install-deps.sh"
  exit 1
fi

build=$PWD/build-windows
logs=$build/logs
mkdir -p "$logs"

# A step whose output goes to logs/NAME.log; its end is shown when it fails.
logged() {
  local name=$1
  shift
  if ! "$@" >"$logs/$name.log" 2>&1; then
    say "$name failed; the end of $logs/$name.log:"
    tail -n 40 "$logs/$name.log" >&2
    exit 1
  fi
}

# --- Kit and project -------------------------------------------------------------------------
started=$(now)
CZAS_WINDOWS_KIT=$(scripts/windows-kit.sh)
export CZAS_WINDOWS_KIT
say "kit $CZAS_WINDOWS_KIT ($(since "$started"))"

started=$(now)
# A build folder configured against another kit starts afresh: its cache names that kit's files.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/kit.txt" 2>/dev/null)" != "$CZAS_WINDOWS_KIT" ]; then
  fresh=(--fresh)
fi
logged configure cmake --preset windows-mingw "${fresh[@]}"
echo "$CZAS_WINDOWS_KIT" >"$build/kit.txt"
say "configured ($(since "$started"))"
started=$(now)
logged build cmake --build --preset windows-mingw -j "$jobs"
say "built ($(since "$started"))"

# --- Wine ------------------------------------------------------------------------------------
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# A prefix of the build's own, never the user's ~/.wine. No dialogs for Mono or Gecko, no windows
# on the developer's screen: the tests draw on Qt's offscreen platform. Wine keeps variables that
# begin with QT_ from the program; WINEQT_<name> reaches it as QT_<name>.
export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
fonts=$build/fonts
rm -rf "$fonts"
mkdir -p "$fonts"
dpkg -L fonts-liberation2 fonts-crosextra-carlito | grep '\.ttf$' | xargs ln -sf -t "$fonts"
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_QPA_FONTDIR="Z:$fonts"
# The Qt DLLs and the MinGW runtime, where the programs find them.
windows_path() { echo "Z:$1" | tr / '\\'; }
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winpthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="$(windows_path "$CZAS_WINDOWS_KIT/bin");$(windows_path "$mingw_runtime");$(windows_path "$winpthread")"
export WINEPATH

started=$(now)
new_prefix=
if [ ! -f "$WINEPREFIX/.czasomir-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  new_prefix=1
fi
# One wineserver for the whole run (else each program pays for starting one), ended on the way
# out; one left over from an interrupted run of this prefix is ended first. Its output goes to a
# file: a wineserver keeps the pipes of whoever started it open.
"$wineserver" -k >/dev/null 2>&1 || true
logged wineserver "$wineserver" -p
far_end_pid=
finish() {
  [ -n "$far_end_pid" ] && kill "$far_end_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
}
trap finish EXIT
if [ -n "$new_prefix" ]; then
  logged wineboot "$wine" wineboot -i
  touch "$WINEPREFIX/.czasomir-ready"
fi
say "Wine prefix $WINEPREFIX ($(since "$started"))"

# --- Tests -----------------------------------------------------------------------------------
passed=0
failed=0
result() { # result NAME STATUS STARTED
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    say "PASS $1 ($(since "$3"))"
  else
    failed=$((failed + 1))
    say "FAIL $1 (exit $2, $(since "$3")); the end of $logs/$1.log:"
    tail -n 30 "$logs/$1.log" >&2
  fi
}

tests_started=$(now)
while read -r name; do
  [ -n "$name" ] || continue
  started=$(now)
  status=0
  timeout -k 5 "$test_timeout" "$wine" "$build/bin/$name.exe" >"$logs/$name.log" 2>&1 || status=$?
  result "$name" "$status" "$started"
done <"$build/windows-tests.txt"

# The serial port against a far end that is a Linux pseudo-terminal, mapped as a COM port and listed
# in the registry's table of serial devices as a plugged-in adapter's port is: one run of the test
# program per way the far end behaves. Unplugging takes the port out of the table again. The table
# is volatile: it holds what was added while this wineserver runs.
serial_table='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
table_entry=(/v "Czasomir$far_end_port")
plug_in() {
  "$wine" reg add "$serial_table" "${table_entry[@]}" /t REG_SZ /d "$far_end_port" /f
  "$wine" reg query "$serial_table" "${table_entry[@]}"
}
far_end() { # far_end MODE TEST-FUNCTION...
  local mode=$1 name=tst_win32serialline-$1 ready=$logs/far-end.ready started status far_end_status
  shift
  started=$(now)
  logged plug-in plug_in
  rm -f "$ready"
  python3 tests/support/pty_far_end.py "$WINEPREFIX/dosdevices/${far_end_port,,}" "$ready" "$mode" \
    "$wine" reg delete "$serial_table" "${table_entry[@]}" /f >"$logs/$name-far-end.log" 2>&1 &
  far_end_pid=$!
  for _ in $(seq 100); do
    [ -f "$ready" ] && break
    sleep 0.1
  done
  status=0
  CZAS_FAR_END_PORT=$far_end_port timeout -k 5 "$test_timeout" "$wine" "$build/bin/tst_win32serialline.exe" \
    "$@" >"$logs/$name.log" 2>&1 || status=$?
  # The far end finishes by itself once the program is done; one that still waits is stopped.
  for _ in $(seq 50); do
    kill -0 "$far_end_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$far_end_pid" 2>/dev/null || true
  far_end_status=0
  wait "$far_end_pid" || far_end_status=$?
  far_end_pid=
  if [ "$far_end_status" -ne 0 ]; then
    cat "$logs/$name-far-end.log" >>"$logs/$name.log"
    [ "$status" -ne 0 ] || status=$far_end_status
  fi
  result "$name" "$status" "$started"
}
far_end conversation portsThatCannotBeOpened conversationWithTheFarEnd
far_end hang-up hangUpWithThePortStillThere
far_end deaf writeNotTakenLosesTheLine

say "tests under Wine took $(since "$tests_started")"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
