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
# output goes to build-windows/logs/<check>.log.
try_installer() {
  local version package stage install_dir installed shortcut uninstall_key portable failed=0 check started
  version=$(cmake_cache_value "$build" CMAKE_PROJECT_VERSION)
  package=Czasomir-$version-win64
  stage=$build/package/$package
  install_dir='C:\Program Files\Czasomir'
  portable='C:\Czasomir-portable'
  uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Czasomir'
  export WINEPREFIX=$build/wine-install
  unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
  installed="$WINEPREFIX/drive_c/Program Files/Czasomir"
  shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Czasomir.lnk"

  local problems=0
  problem() {
    echo "$*"
    problems=$((problems + 1))
  }
  registry_value() { # registry_value NAME: the uninstall key's value NAME, or nothing
    "$wine" run reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
  }

  # The installer puts every file of the portable folder in place, unchanged, and the uninstaller
  # beside them; the Start menu has an entry for the console; Add/Remove Programs lists it.
  installs() {
    "$wine" run "$build/$package-setup.exe" /S "/D=$install_dir" || problem "the installer ended with status $?"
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
  }

  # The console in FOLDER starts and shows its main window (it has a settings file: without one it
  # would first say so in a message box); Qt loads its plugins from FOLDER and from nowhere else, as
  # its log (LOG, where this function's output goes) tells.
  console_shows() { # console_shows FOLDER (as Windows names it) LOG
    local folder=$1 log=$2 console loaded qt_folder
    WINEPATH=$(windows_dll_path "$build") "$wine" run "$build/bin/czas_writesettings.exe" 'C:\z.cf' ||
      problem "the settings could not be written"
    # Wine's loader names a DLL it cannot find; Qt names each plugin it loads.
    WINEDEBUG=-all,err+module WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 "$wine" run "$folder\\czasomir.exe" &
    console=$!
    wait_until 30 find_window '^Czasomir v[0-9]' || problem "the console showed no window named 'Czasomir v...'"
    sleep 1
    kill -0 "$console" 2>/dev/null || problem "the console has ended by itself"
    kill "$console" 2>/dev/null
    wait "$console" || true
    qt_folder=$(echo "$folder" | tr '\\' /)
    loaded=$(grep -o '"[^"]*" loaded library' "$log" | cut -d'"' -f2)
    for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
      grep -qxF "$qt_folder/$plugin" <<<"$loaded" || problem "Qt did not load $qt_folder/$plugin"
    done
    ! grep -vF "$qt_folder/" <<<"$loaded" | grep . || problem "Qt loaded plugins from outside $qt_folder"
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
    # The prefix is clean again: the next try-out may use it (tests/wine/wine.sh).
    [ "$problems" -eq 0 ] && touch "$WINEPREFIX/.czasomir-ready"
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
  trap '"$wine" end; kill "$display_pid"' EXIT
  # A try-out that stopped half-way may have left an installation behind: the prefix is not ready
  # then, and wine.sh makes it anew.
  if ! "$wine" start >"$logs/wine-install.log" 2>&1 || ! "$wine" ports >>"$logs/wine-install.log" 2>&1; then
    say "the try-out's Wine prefix $WINEPREFIX could not be set up; see $logs/wine-install.log"
    return 1
  fi
  rm -f "$WINEPREFIX/.czasomir-ready"
  for check in installer installed-console uninstaller portable-zip; do
    problems=0
    started=$SECONDS
    case $check in
    installer) installs ;;
    installed-console) console_shows "$install_dir" "$logs/$check.log" ;;
    uninstaller) uninstalls ;;
    portable-zip) unpacked_console_shows "$logs/$check.log" ;;
    esac >"$logs/$check.log" 2>&1 || problems=$((problems + 1))
    if [ "$problems" -eq 0 ]; then
      say "PASS $check ($((SECONDS - started)) s)"
    else
      failed=1
      say "FAIL $check ($((SECONDS - started)) s); the end of $logs/$check.log:"
      tail -n 30 "$logs/$check.log" >&2
    fi
  done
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
