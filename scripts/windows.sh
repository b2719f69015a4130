#!/usr/bin/env bash
# Builds the console for Windows on this Debian machine and tests it under Wine:
#   1. the Windows kit (scripts/windows-kit.sh: Qt and libjpeg-turbo for MinGW-w64; nothing to do
#      when it is cached),
#   2. the Linux simulator (build/), which the Windows console's tests talk to over a COM port,
#   3. the project with the windows-mingw presets: the build in build-windows/ and its tests,
#      which CTest runs under Wine (tests/CMakeLists.txt, tests/wine/wine.cmake),
#   4. the installer and the portable zip (scripts/windows-package.sh), and their try-out on a
#      virtual display (try_installer, below).
# Exits non-zero when anything failed.
#
#   scripts/windows.sh        (CZAS_JOBS jobs, by default one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

say() { echo "windows: $*" >&2; }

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
wine=$PWD/tests/wine/wine.sh

# --- The installer's try-out -----------------------------------------------------------------
# The installer and the portable zip are tried on a Windows of their own, as a user's PC with
# nothing of ours on it: a second prefix (build-windows/wine-install, with no port at all), and no
# WINEPATH, so a program that lacks a DLL in its own folder does not start. The console shows its
# window on a virtual display (Xvfb) with Windows' own platform, as on a desktop. Each check's
# output goes to build-windows/logs/<check>.log; they run in order, each on what the one before
# left (packaging/windows/czasomir.nsi has the rules they try).
try_installer() {
  local version package stage setup install_dir installed shortcut uninstall_key portable failed=0 check started
  local trial trial_dir trial_folder
  # What runs while a check does, ended by the check or, should the script stop, by its exit.
  console='' simulator='' port_holder=''
  version=$(cmake_cache_value "$build" CMAKE_PROJECT_VERSION)
  package=Czasomir-$version-win64
  stage=$build/package/$package
  setup=$build/$package-setup.exe
  install_dir='C:\Program Files\Czasomir'
  portable='C:\Czasomir-portable'
  uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Czasomir'
  export WINEPREFIX=$build/wine-install
  unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
  installed="$WINEPREFIX/drive_c/Program Files/Czasomir"
  shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Czasomir.lnk"
  # Two installers of made-up versions, for the upgrade: the portable folder's names with small
  # files of their own, so that each file shows which version wrote it; the earlier one has a file
  # more, which the later one no longer has.
  trial=$build/installer-trial
  trial_dir='C:\Czasomir-trial'
  trial_folder=$WINEPREFIX/drive_c/Czasomir-trial

  local problems=0
  problem() {
    echo "$*"
    problems=$((problems + 1))
  }
  registry_value() { # registry_value NAME: the uninstall key's value NAME, or nothing
    "$wine" run reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
  }
  # The uninstall key's value NAME is WANTED. On a loaded machine one `reg query` once read a value
  # otherwise than the next a moment later, so it is read again a few times before it counts.
  registry_is() { # registry_is NAME WANTED
    local got
    for _ in 1 2 3 4 5; do
      got=$(registry_value "$1")
      [ "$got" = "$2" ] && return 0
      sleep 1
    done
    problem "Add/Remove Programs has $1 '$got', not '$2'"
  }
  # Runs PROGRAM with the rest of its command line as Windows would pass it. Wine quotes an
  # argument that holds a space, and NSIS takes its /D= and _?= only unquoted (they come last,
  # spaces and all): so the words go one by one, and Wine joins them with a space.
  run_line() { # run_line PROGRAM LINE
    local words=()
    read -ra words <<<"$2"
    "$wine" run "$1" "${words[@]}"
  }
  # The installer's and the uninstaller's log, %TEMP%\Czasomir-setup.log (UTF-16), as text;
  # each check starts it afresh.
  setup_log() { find "$WINEPREFIX/drive_c/users" -path '*/Temp/Czasomir-setup.log' -exec iconv -f UTF-16 -t UTF-8 {} + | tr -d '\r'; }
  forget_setup_log() { find "$WINEPREFIX/drive_c/users" -path '*/Temp/Czasomir-setup.log' -delete; }
  logged() { setup_log | grep -qF "$1"; } # logged TEXT
  # Everything an installation is, to tell whether a run changed anything: each file of the folder
  # with its checksum, the uninstall key's values, the Start-menu entry.
  snapshot() {
    (cd "$installed" && find . -type f -print0 | sort -z | xargs -0 md5sum) || echo "no folder $installed"
    "$wine" run reg query "$uninstall_key" 2>&1 | tr -d '\r'
    md5sum <"$shortcut" || echo "no Start-menu entry"
  }
  unchanged() { # unchanged BEFORE WHAT: whether a snapshot now is BEFORE
    diff <(echo "$1") <(snapshot) || problem "$2 has changed the installation"
  }
  # What `failed_with STATUS TEXT COMMAND...` asks: COMMAND ends with STATUS and the log says TEXT.
  failed_with() {
    local status=$1 text=$2 got=0
    shift 2
    "$@" || got=$?
    [ "$got" -eq "$status" ] || problem "$* ended with status $got, not $status"
    logged "$text" || problem "the log does not say '$text': $(setup_log)"
  }

  # The installed files are FOLDER's (a Windows path, or the Linux path of the stage), unchanged,
  # with the uninstaller beside them, and nothing more; the Start-menu entry and Add/Remove
  # Programs name them and VERSION.
  installed_as() { # installed_as STAGE LINUX-FOLDER WINDOWS-FOLDER VERSION
    local from=$1 folder=$2 windows_folder=$3 file
    diff <(cd "$from" && { find . -type f; echo ./Uninstall.exe; } | sort) <(cd "$folder" && find . -type f | sort) ||
      problem "the installed files are not those of $from and the uninstaller"
    while read -r file; do
      cmp "$from/$file" "$folder/$file" || problem "$file differs from the packed one"
    done < <(cd "$from" && find . -type f)
    grep -aqF "${windows_folder}\\czasomir.exe" "$shortcut" || problem "no Start-menu entry for $windows_folder\\czasomir.exe at $shortcut"
    registry_is UninstallString "\"$windows_folder\\Uninstall.exe\""
    registry_is InstallLocation "$windows_folder"
    registry_is DisplayVersion "$4"
    logged "Zainstalowano w folderze $windows_folder" || problem "the log does not tell the installation: $(setup_log)"
  }

  # The installer puts every file of the portable folder in place, unchanged, and the uninstaller
  # beside them; the Start menu has an entry for the console; Add/Remove Programs lists it.
  installs() {
    run_line "$setup" "/S /D=$install_dir" || problem "the installer ended with status $?"
    installed_as "$stage" "$installed" "$install_dir" "$version"
  }

  # The console of FOLDER, started with a settings file (without one it would first say so in a
  # message box) and showing its main window; its process in `console`, its output in LOG.
  start_console() { # start_console FOLDER LOG
    WINEPATH=$(windows_dll_path "$build") "$wine" run "$build/bin/czas_writesettings.exe" 'C:\z.cf' ||
      problem "the settings could not be written"
    # Wine's loader names a DLL it cannot find; Qt names each plugin it loads.
    WINEDEBUG=-all,err+module WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 \
      "$wine" run "$1\\czasomir.exe" >>"$2" 2>&1 &
    console=$!
    wait_until 30 find_window '^Czasomir v[0-9]' || problem "the console showed no window named 'Czasomir v...'"
  }
  end_console() {
    [ -n "$console" ] || return 0
    kill "$console" 2>/dev/null
    wait "$console" || true
    console=
  }

  # The console in FOLDER starts and shows its main window; Qt loads its plugins from FOLDER and
  # from nowhere else, as its log (LOG, where this function's output goes) tells.
  console_shows() { # console_shows FOLDER (as Windows names it) LOG
    local folder=$1 log=$2 loaded qt_folder
    start_console "$folder" "$log"
    sleep 1
    kill -0 "$console" 2>/dev/null || problem "the console has ended by itself"
    end_console
    qt_folder=$(echo "$folder" | tr '\\' /)
    loaded=$(grep -o '"[^"]*" loaded library' "$log" | cut -d'"' -f2)
    for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
      grep -qxF "$qt_folder/$plugin" <<<"$loaded" || problem "Qt did not load $qt_folder/$plugin"
    done
    ! grep -vF "$qt_folder/" <<<"$loaded" | grep . || problem "Qt loaded plugins from outside $qt_folder"
  }

  # While a console runs, a silent installation ends with status 3 and changes nothing.
  install_over_running_console() { # LOG
    local before
    start_console "$install_dir" "$1"
    before=$(snapshot)
    failed_with 3 "Konsola Czasomir jest uruchomiona: instalacja przerwana, nic nie zostało zmienione (kod 3)" \
      run_line "$setup" "/S /D=$install_dir"
    unchanged "$before" "the installation over a running console"
    # The console stays for the next check.
  }

  # While a console runs, a silent uninstallation ends with status 3 and removes nothing. Run in
  # place (_?=) it is waited for and says so in its status; run as Windows runs it, it returns at
  # once and its copy in %TEMP% says so in the log only.
  uninstall_while_console_runs() { # LOG
    local before
    [ -n "$console" ] || start_console "$install_dir" "$1"
    before=$(snapshot)
    failed_with 3 "Konsola Czasomir jest uruchomiona: odinstalowanie przerwane, nic nie zostało usunięte (kod 3)" \
      run_line "$install_dir\\Uninstall.exe" "/S _?=$install_dir"
    forget_setup_log
    "$wine" run "$install_dir\\Uninstall.exe" /S || problem "Uninstall.exe /S ended with status $?"
    wait_until 60 logged "odinstalowanie przerwane, nic nie zostało usunięte (kod 3)" ||
      problem "the uninstaller's copy has not logged its refusal within 60 s: $(setup_log)"
    unchanged "$before" "the uninstallation while a console runs"
  }

  # Interactively the installer asks to close the console, and looks again on Retry: the box comes
  # back while the console runs, and once it has ended the installation goes through.
  installer_window_ids() { xdotool search --onlyvisible --name '^Instalator Czasomir' 2>/dev/null | sort | tr '\n' ' '; }
  installer_windows() { # installer_windows COUNT: whether COUNT windows of the installer show
    [ "$(installer_window_ids | wc -w)" -eq "$1" ]
  }
  # Whether the installer shows its page and a box again, and the box is another one than in IDS
  # (those before a key closed it: the box comes back at once while the console runs, too soon
  # to see it gone).
  asked_again() { # asked_again IDS
    local now
    now=$(installer_window_ids)
    [ "$(wc -w <<<"$now")" -eq 2 ] && [ "$now" != "$1" ]
  }
  install_after_retry() { # LOG
    local status_file=$build/logs/install-after-retry.status asked
    [ -n "$console" ] || start_console "$install_dir" "$1"
    rm -f "$status_file"
    (
      status=0
      "$wine" run "$setup" || status=$?
      echo "$status" >"$status_file"
    ) &
    # Its first page proposes the folder of the installation there is: Return installs there.
    wait_until 30 installer_windows 1 || problem "the installer showed no window"
    xdotool key Return
    wait_until 30 installer_windows 2 || problem "the installer did not ask to close the console"
    asked=$(installer_window_ids)
    xdotool key Return
    wait_until 30 asked_again "$asked" || problem "Retry with the console still running did not ask again"
    logged "Zainstalowano" && problem "the installer went on while the console ran"
    end_console
    xdotool key Return
    wait_until 60 logged "Zainstalowano w folderze $install_dir" || problem "the installation did not go through after Retry"
    # The last page: its default button ends the installer.
    wait_until 30 bash -c "xdotool key Return; sleep 1; test -s '$status_file'" || problem "the installer has not ended"
    [ "$(cat "$status_file" 2>/dev/null)" = 0 ] || problem "the installer ended with status $(cat "$status_file" 2>/dev/null)"
    installed_as "$stage" "$installed" "$install_dir" "$version"
  }

  # A file of the installation that another program holds (the simulator, run from the installation
  # folder on a COM port) stops a silent installation and uninstallation with status 4, before
  # they change anything.
  file_in_use() { # LOG
    local before port_link=$WINEPREFIX/dosdevices/com30
    python3 -c 'import os, pty, signal, sys
far, near = pty.openpty()
os.symlink(os.ttyname(near), sys.argv[1])
print("ready", flush=True)
signal.pause()' "$port_link" >"$1.port" 2>&1 &
    port_holder=$!
    wait_until 10 grep -q ready "$1.port" || problem "no pseudo-terminal for COM30"
    "$wine" run "$install_dir\\czasomir-clocksim.exe" --port COM30 >"$1.simulator" 2>&1 &
    simulator=$!
    wait_until 30 grep -q 'note port ' "$1.simulator" || problem "the simulator did not start: $(cat "$1.simulator")"
    before=$(snapshot)
    failed_with 4 "Plik $install_dir\\Qt6Core.dll jest używany przez inny program albo tylko do odczytu: instalacja przerwana, nic nie zostało zmienione (kod 4)" \
      run_line "$setup" "/S /D=$install_dir"
    failed_with 4 "Plik $install_dir\\Qt6Core.dll jest używany przez inny program albo tylko do odczytu: odinstalowanie przerwane, nic nie zostało usunięte (kod 4)" \
      run_line "$install_dir\\Uninstall.exe" "/S _?=$install_dir"
    unchanged "$before" "a run while the simulator holds its files"
    end_simulator
  }
  end_simulator() {
    [ -z "$simulator" ] || { kill "$simulator" 2>/dev/null; wait "$simulator" || true; }
    [ -z "$port_holder" ] || { kill "$port_holder" 2>/dev/null; wait "$port_holder" || true; }
    rm -f "$WINEPREFIX/dosdevices/com30"
    simulator= port_holder=
  }

  # The uninstaller removes what was installed: the folder, the Start-menu entry, the key. It copies
  # itself to the temporary folder and returns at once; the copy does the work.
  uninstalled() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && ! "$wine" run reg query "$uninstall_key" >/dev/null 2>&1; }
  uninstalls() {
    "$wine" run "$install_dir\\Uninstall.exe" /S || problem "the uninstaller ended with status $?"
    wait_until 120 uninstalled || problem "the uninstaller has not removed everything within 120 s"
    [ ! -e "$installed" ] || problem "the folder is still there: $(cd "$installed" && find . | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || problem "the Start-menu entry is still there"
    ! "$wine" run reg query "$uninstall_key" || problem "Add/Remove Programs still lists Czasomir"
    wait_until 30 logged "Odinstalowano z folderu $install_dir" || problem "the log does not tell the uninstallation: $(setup_log)"
  }

  # An installer of the made-up VERSION: the portable folder's file names, each holding a line of
  # its own, and the files named beside it (EXTRA...).
  trial_installer() { # trial_installer VERSION EXTRA...
    local folder=$trial/$1 file
    rm -rf "$folder"
    mkdir -p "$folder"
    while read -r file; do
      [ -n "$file" ] || continue
      mkdir -p "$folder/$(dirname "$file")"
      echo "Czasomir $1: $file" >"$folder/$file"
    done < <(cd "$stage" && find . -type f | sed 's|^\./||'; printf '%s\n' "${@:2}")
    scripts/windows-installer.sh "$folder" "$1" "$trial/setup-$1.exe"
  }

  # An installation of an earlier version, in a folder of its own, is upgraded in place by a later
  # installer run without a folder (it proposes the earlier one's): every file replaced, the
  # earlier version's file that the later one has not removed, the settings file and the user's
  # preferences kept.
  upgrades_in_place() {
    local settings=$WINEPREFIX/drive_c/z.cf preferences settings_sum preferences_sum
    trial_installer 1.0.0 Qt6Network.dll && trial_installer 1.1.0 || problem "the trial installers could not be made"
    run_line "$trial/setup-1.0.0.exe" "/S /D=$trial_dir" || problem "the installer of 1.0.0 ended with status $?"
    installed_as "$trial/1.0.0" "$trial_folder" "$trial_dir" 1.0.0
    preferences=$(find "$WINEPREFIX/drive_c/users" -maxdepth 1 -mindepth 1 -type d -not -name Public | head -n 1)/AppData/Roaming/Czasomir/czasomir.ini
    mkdir -p "$(dirname "$preferences")"
    printf '[fileDialogs]\nfirmware=C:/Oprogramowanie\n' >"$preferences"
    [ -f "$settings" ] || problem "no c:\\z.cf from the earlier checks"
    settings_sum=$(md5sum <"$settings")
    preferences_sum=$(md5sum <"$preferences")
    "$wine" run "$trial/setup-1.1.0.exe" /S || problem "the installer of 1.1.0 ended with status $?"
    installed_as "$trial/1.1.0" "$trial_folder" "$trial_dir" 1.1.0
    [ ! -e "$trial_folder/Qt6Network.dll" ] || problem "the file only 1.0.0 had is still there"
    [ "$(md5sum <"$settings")" = "$settings_sum" ] || problem "c:\\z.cf has changed"
    [ "$(md5sum <"$preferences")" = "$preferences_sum" ] || problem "the user's czasomir.ini has changed"
    logged "Usuwanie wcześniejszej instalacji (Czasomir 1.0.0) z folderu $trial_dir" ||
      problem "the log does not tell the earlier installation's removal: $(setup_log)"
  }

  # An installation into another folder first removes the earlier one, folder and all: one
  # installation, listed once, in the new folder.
  moves_to_another_folder() {
    run_line "$setup" "/S /D=$install_dir" || problem "the installer ended with status $?"
    [ ! -e "$trial_folder" ] || problem "the earlier installation's folder is still there: $(cd "$trial_folder" && find . | tr '\n' ' ')"
    installed_as "$stage" "$installed" "$install_dir" "$version"
  }

  # Run in place (_?=), the uninstaller is waited for: status 0, everything removed but the
  # uninstaller itself and its folder, which the caller removes.
  waited_uninstall() {
    run_line "$install_dir\\Uninstall.exe" "/S _?=$install_dir" || problem "the uninstaller ended with status $?"
    [ "$(cd "$installed" && find . | sort | tr '\n' ' ')" = ". ./Uninstall.exe " ] ||
      problem "the folder holds more than the uninstaller: $(cd "$installed" && find . | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || problem "the Start-menu entry is still there"
    ! "$wine" run reg query "$uninstall_key" || problem "Add/Remove Programs still lists Czasomir"
    rm -rf "$installed"
  }

  # The portable zip unpacks into a folder from which the console starts.
  unpacked_console_shows() { # unpacked_console_shows LOG
    local folder=$WINEPREFIX/drive_c/${portable#C:\\}
    rm -rf "$folder"
    mkdir -p "$folder"
    unzip -q "$build/$package.zip" -d "$folder" || return
    console_shows "$portable\\$package" "$1" && [ "$problems" -eq 0 ] && rm -rf "$folder"
  }

  start_virtual_display 1280x1024 "$logs/xvfb.log"
  trap 'end_console; end_simulator; "$wine" end; kill "$display_pid"' EXIT
  # A try-out that stopped half-way may have left an installation behind: the prefix is not ready
  # then, and wine.sh makes it anew.
  if ! "$wine" start >"$logs/wine-install.log" 2>&1 || ! "$wine" ports >>"$logs/wine-install.log" 2>&1; then
    say "the try-out's Wine prefix $WINEPREFIX could not be set up; see $logs/wine-install.log"
    return 1
  fi
  rm -f "$WINEPREFIX/.czasomir-ready"
  for check in installer installed-console install-over-running-console uninstall-while-console-runs \
    install-after-retry file-in-use uninstaller upgrade-in-place another-folder waited-uninstaller portable-zip; do
    problems=0
    started=$SECONDS
    forget_setup_log
    # The check's output, and that of the programs it starts, each appended as it comes.
    : >"$logs/$check.log"
    case $check in
    installer) installs ;;
    installed-console) console_shows "$install_dir" "$logs/$check.log" ;;
    install-over-running-console) install_over_running_console "$logs/$check.log" ;;
    uninstall-while-console-runs) uninstall_while_console_runs "$logs/$check.log" ;;
    install-after-retry) install_after_retry "$logs/$check.log" ;;
    file-in-use) file_in_use "$logs/$check.log" ;;
    uninstaller) uninstalls ;;
    upgrade-in-place) upgrades_in_place ;;
    another-folder) moves_to_another_folder ;;
    waited-uninstaller) waited_uninstall ;;
    portable-zip) unpacked_console_shows "$logs/$check.log" ;;
    esac >>"$logs/$check.log" 2>&1 || problems=$((problems + 1))
    if [ "$problems" -eq 0 ]; then
      say "PASS $check ($((SECONDS - started)) s)"
    else
      failed=1
      say "FAIL $check ($((SECONDS - started)) s); the end of $logs/$check.log:"
      tail -n 30 "$logs/$check.log" >&2
    fi
  done
  end_console
  end_simulator
  # Nothing of ours is left: the next try-out may use the prefix as it is (tests/wine/wine.sh).
  [ "$failed" -eq 0 ] && uninstalled && [ ! -e "$trial_folder" ] && touch "$WINEPREFIX/.czasomir-ready"
  return "$failed"
}

# --- Kit, build, tests -----------------------------------------------------------------------
CZAS_WINDOWS_KIT=$(scripts/windows-kit.sh)
export CZAS_WINDOWS_KIT
# The Linux simulator, which the Windows console's tests talk to over a COM port.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target czasomir-clocksim -j "$jobs"
# A build folder configured against another kit starts afresh: its cache names that kit's files.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && [ "$(cmake_cache_value "$build" CZAS_WINDOWS_KIT)" != "$CZAS_WINDOWS_KIT" ]; then
  fresh=(--fresh)
fi
cmake --preset windows-mingw "${fresh[@]}"
cmake --build --preset windows-mingw -j "$jobs"
mkdir -p "$logs"
status=0
ctest --preset windows-mingw -j "$jobs" || status=1

scripts/windows-package.sh
try_installer || status=1
exit "$status"
