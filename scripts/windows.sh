#!/usr/bin/env bash
# Builds the console for Windows on this Debian machine and runs its tests under Wine:
#   1. the Windows kit (scripts/windows-kit.sh: Qt and libjpeg-turbo for MinGW-w64; nothing to do
#      when it is cached),
#   2. the project with the windows-mingw preset, in build-windows/,
#   3. the Windows test programs under Wine, in a Wine prefix of their own (build-windows/wine),
#      each bounded by a time-out, and the serial port against a pseudo-terminal mapped as a COM
#      port of that prefix: the line itself, the Windows simulator on it, and the Windows console
#      against the Linux simulator (from build/, built here when missing),
#   4. the installer and the portable zip (scripts/windows-package.sh), then, in a second prefix
#      (build-windows/wine-install) on a virtual display (Xvfb): a silent install, the installed
#      console showing its window, a silent uninstall, and the console of the unpacked zip.
# Ends with the line "N passed, N failed" and exits non-zero on any failure. Logs are in
# build-windows/logs.
#
#   scripts/windows.sh        (CZAS_JOBS jobs, by default one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
test_timeout=120
far_end_port=COM7
simulator_port=COM8

say() { echo "windows: $*" >&2; }
now() { date +%s%N; }
since() { local tenths=$((($(now) - $1) / 100000000)); echo "$((tenths / 10)).$((tenths % 10)) s"; }

needed=(wine wine64 python3 fonts-liberation2 fonts-crosextra-carlito coreutils nsis zip unzip xvfb xdotool)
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

# The Windows console is tested against the Linux simulator, from the Linux build.
started=$(now)
linux_build=$PWD/build
linux_simulator() {
  [ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$linux_build" --target czasomir-clocksim -j "$jobs"
}
logged linux-simulator linux_simulator
say "Linux simulator $linux_build/bin/czasomir-clocksim ($(since "$started"))"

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
runtime_dirs=$(mingw_runtime_dirs)
WINEPATH=$(windows_path "$CZAS_WINDOWS_KIT/bin")
while read -r dir; do
  WINEPATH+=";$(windows_path "$dir")"
done <<<"$runtime_dirs"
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
display_pid=
idle_line_pid=
finish() {
  [ -n "$far_end_pid" ] && kill "$far_end_pid" 2>/dev/null
  [ -n "$idle_line_pid" ] && kill "$idle_line_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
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

# A line on which nothing answers, for the tests that need only a COM port the console can open
# (tst_windowtext connects the main window to show its clocks group): a pseudo-terminal mapped as
# COM21, whose far end takes in whatever is sent.
idle_port=COM21
idle_link=$WINEPREFIX/dosdevices/${idle_port,,}
rm -f "$idle_link"
python3 tests/support/idle_line.py "$idle_link" >"$logs/idle-line.log" 2>&1 &
idle_line_pid=$!
for _ in $(seq 50); do
  [ -L "$idle_link" ] && break
  sleep 0.1
done
export CZAS_IDLE_PORT=$idle_port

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
# Starts the far end of a pseudo-terminal mapped as the COM port PORT in the background (its
# process in far_end_pid) and waits until the port is there.
start_far_end() { # start_far_end PORT MODE [UNPLUG COMMAND...]
  local port=$1 ready=$logs/far-end.ready
  shift
  rm -f "$ready"
  python3 tests/support/pty_far_end.py "$WINEPREFIX/dosdevices/${port,,}" "$ready" "$@" &
  far_end_pid=$!
  for _ in $(seq 100); do
    [ -f "$ready" ] && break
    sleep 0.1
  done
}
far_end() { # far_end MODE TEST-FUNCTION...
  local mode=$1 name=tst_win32serialline-$1 started status far_end_status
  shift
  started=$(now)
  logged plug-in plug_in
  start_far_end "$far_end_port" "$mode" "$wine" reg delete "$serial_table" "${table_entry[@]}" /f \
    >"$logs/$name-far-end.log" 2>&1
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

# The Windows simulator on a named COM port: a far end playing the console polls clock 2 and must
# get its reply byte-exact; when the far end hangs up, the simulator ends with status 1. A port
# that does not exist is refused with a message and status 1.
simulator_on_com_port() {
  local problems=0 status
  start_far_end "$simulator_port" console
  status=0
  timeout -k 5 "$test_timeout" "$wine" "$build/bin/czasomir-clocksim.exe" --port "$simulator_port" \
    --volts 12.0,11.42 || status=$?
  [ "$status" -eq 1 ] || { echo "the simulator ended with status $status, not 1 for its lost port"; problems=1; }
  wait "$far_end_pid" || { echo "the far end playing the console failed"; problems=1; }
  far_end_pid=
  status=0
  "$wine" "$build/bin/czasomir-clocksim.exe" --port COM199 2>"$logs/clocksim-missing-port.err" || status=$?
  cat "$logs/clocksim-missing-port.err"
  [ "$status" -eq 1 ] || { echo "a missing port gave status $status, not 1"; problems=1; }
  grep -q '^czasomir-clocksim: cannot open the port COM199: ' "$logs/clocksim-missing-port.err" ||
    { echo "no message about the missing port COM199"; problems=1; }
  return "$problems"
}
started=$(now)
status=0
simulator_on_com_port >"$logs/clocksim-com-port.log" 2>&1 || status=$?
result clocksim-com-port "$status" "$started"

# The Windows console against the Linux simulator, whose pseudo-terminal the driver maps as a COM
# port of this prefix whenever the test asks for a simulator (support/simulatedclocks.h).
started=$(now)
status=0
exchange=$build/clocksim-exchange
rm -rf "$exchange"
CZAS_CLOCKSIM_EXCHANGE=$(windows_path "$exchange") timeout -k 5 "$test_timeout" \
  python3 tests/support/wine_clocksim_driver.py "$exchange" "$linux_build/bin/czasomir-clocksim" "$wine" \
  "$simulator_port" -- "$wine" "$build/bin/tst_clocks_over_port.exe" >"$logs/tst_clocks_over_port.log" 2>&1 ||
  status=$?
result tst_clocks_over_port "$status" "$started"

say "tests under Wine took $(since "$tests_started")"

# --- Installer -------------------------------------------------------------------------------
started=$(now)
logged package scripts/windows-package.sh
say "installer and portable zip built ($(since "$started"))"
version=$(project_version "$build")
package=Czasomir-$version-win64
stage=$build/package/$package

# They are tried on a Windows of their own, as a user's PC with nothing of ours on it: a second
# prefix, and no WINEPATH, so a program that lacks a DLL in its own folder does not start. The
# console shows its window on a virtual display (Xvfb) with Windows' own platform, as on a desktop.
# This prefix's wineserver is not kept running: "wineserver -w" then waits for all its programs,
# the uninstaller too, which hands over to a copy of itself in the temporary folder and returns
# at once.
"$wineserver" -k >/dev/null 2>&1 || true
export WINEPREFIX=$build/wine-install
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
build_winepath="$(windows_path "$CZAS_WINDOWS_KIT/bin")"
while read -r dir; do
  build_winepath+=";$(windows_path "$dir")"
done <<<"$runtime_dirs"
started=$(now)
display_file=$logs/xvfb.display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$logs/xvfb.log" 2>&1 &
display_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { say "Xvfb did not start; see $logs/xvfb.log"; exit 1; }
DISPLAY=:$(head -n 1 "$display_file")
export DISPLAY
"$wineserver" -k >/dev/null 2>&1 || true
# A run that stopped half-way may have left an installation behind: the next one starts on a new
# prefix. The mark of a clean prefix comes back when the uninstaller has removed everything.
if [ ! -f "$WINEPREFIX/.czasomir-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  logged wineboot-install "$wine" wineboot -i
fi
rm -f "$WINEPREFIX/.czasomir-ready"
say "Wine prefix $WINEPREFIX on display $DISPLAY ($(since "$started"))"

install_dir='C:\Program Files\Czasomir'
installed="$WINEPREFIX/drive_c/Program Files/Czasomir"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Czasomir.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Czasomir'
portable='C:\Czasomir-portable'
problems=0
problem() {
  echo "$*"
  problems=$((problems + 1))
}
registry_value() { # registry_value NAME: the uninstall key's value NAME, or nothing
  "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# The installer puts every file of the portable folder in place, unchanged, and the uninstaller
# beside them; the Start menu has an entry for the console; Add/Remove Programs lists it.
installs() {
  problems=0
  "$wine" "$build/$package-setup.exe" /S "/D=$install_dir" || problem "the installer ended with status $?"
  diff <(cd "$stage" && { find . -type f; echo ./Uninstall.exe; } | sort) <(cd "$installed" && find . -type f | sort) ||
    problem "the installed files are not those of $stage and the uninstaller"
  while read -r file; do
    cmp "$stage/$file" "$installed/$file" || problem "$file differs from the packed one"
  done < <(cd "$stage" && find . -type f)
  grep -aq 'czasomir\.exe' "$shortcut" || problem "no Start-menu entry for the console at $shortcut"
  [ "$(registry_value UninstallString)" = "\"$install_dir\\Uninstall.exe\"" ] ||
    problem "Add/Remove Programs does not know the uninstaller: $(registry_value UninstallString)"
  [ "$(registry_value DisplayVersion)" = "$version" ] ||
    problem "Add/Remove Programs shows the version '$(registry_value DisplayVersion)', not $version"
  [ "$problems" -eq 0 ]
}

# The console in FOLDER starts and shows its main window (it has a settings file: without one it
# would first say so in a message box); Qt loads its plugins from FOLDER and from nowhere else, as
# its log (LOG, where this function's output goes) tells.
console_shows() { # console_shows FOLDER (as Windows names it) LOG
  local folder=$1 log=$2 console window='' loaded qt_folder
  problems=0
  WINEPATH=$build_winepath "$wine" "$build/bin/czas_writesettings.exe" 'C:\z.cf' ||
    problem "the settings could not be written"
  # Wine's loader names a DLL it cannot find; Qt names each plugin it loads.
  WINEDEBUG=-all,err+module WINEQT_DEBUG_PLUGINS=1 "$wine" "$folder\\czasomir.exe" &
  console=$!
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Czasomir v[0-9]') && break
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || problem "the console showed no window named 'Czasomir v...'"
  sleep 1
  kill -0 "$console" 2>/dev/null || problem "the console has ended by itself"
  kill "$console" 2>/dev/null
  wait "$console"
  qt_folder=$(echo "$folder" | tr '\\' /)
  loaded=$(grep -o '"[^"]*" loaded library' "$log" | cut -d'"' -f2)
  for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    grep -qxF "$qt_folder/$plugin" <<<"$loaded" || problem "Qt did not load $qt_folder/$plugin"
  done
  ! grep -vF "$qt_folder/" <<<"$loaded" | grep . || problem "Qt loaded plugins from outside $qt_folder"
  [ "$problems" -eq 0 ]
}

# The uninstaller removes what was installed: the folder, the Start-menu entry, the key.
uninstalls() {
  problems=0
  "$wine" "$install_dir\\Uninstall.exe" /S || problem "the uninstaller ended with status $?"
  timeout 120 "$wineserver" -w || problem "the uninstaller has not ended within 120 s"
  [ ! -e "$installed" ] || problem "the folder is still there: $(cd "$installed" && find . | tr '\n' ' ')"
  [ ! -e "$shortcut" ] || problem "the Start-menu entry is still there"
  ! "$wine" reg query "$uninstall_key" || problem "Add/Remove Programs still lists Czasomir"
  [ "$problems" -eq 0 ] && touch "$WINEPREFIX/.czasomir-ready"
}

# The portable zip unpacks into a folder from which the console starts.
unpacked_console_shows() { # unpacked_console_shows LOG
  local folder=$WINEPREFIX/drive_c/${portable#C:\\}
  rm -rf "$folder"
  mkdir -p "$folder"
  unzip -q "$build/$package.zip" -d "$folder" || return
  console_shows "$portable\\$package" "$1" && rm -rf "$folder"
}

for name in installer installed-console uninstaller portable-zip; do
  started=$(now)
  status=0
  case $name in
  installer) installs ;;
  installed-console) console_shows "$install_dir" "$logs/$name.log" ;;
  uninstaller) uninstalls ;;
  portable-zip) unpacked_console_shows "$logs/$name.log" ;;
  esac >"$logs/$name.log" 2>&1 || status=$?
  result "$name" "$status" "$started"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
