#!/usr/bin/env bash
# Packs the Windows build for users, beside it in build-windows/:
#   Czasomir-<version>-win64-setup.exe   the installer (packaging/windows/czasomir.nsi)
#   Czasomir-<version>-win64.zip         the same files as a portable folder
# The programs are those the build lists in windows-programs.txt (the console, and the simulator
# when it was built); the DLLs are those the programs import, followed from DLL to DLL, and the
# Qt plugins that Qt loads at run time with the DLLs they import. What ships is a stripped copy;
# the build's own files stay as they are. The portable folder is build-windows/package/<name>.
#
#   scripts/windows-package.sh      (after a build with the windows-mingw preset; scripts/windows.sh
#                                    runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

say() { echo "windows-package: $*" >&2; }
die() {
  say "$*"
  exit 1
}

build=$PWD/build-windows
[ -f "$build/windows-programs.txt" ] || die "no $build/windows-programs.txt: build with the windows-mingw preset first"
kit=$(cmake_cache_value "$build" CZAS_WINDOWS_KIT)
[ -d "$kit/plugins" ] || die "the build's Windows kit $kit is not there: run scripts/windows.sh"
version=$(cmake_cache_value "$build" CMAKE_PROJECT_VERSION)
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
name=Czasomir-$version-win64
package=$build/package
stage=$package/$name
setup=$build/$name-setup.exe
zip=$build/$name.zip

# Where a DLL the programs import comes from: the kit (Qt), MinGW-w64's runtime, as the build lists
# them. One that is in none of them must be one of Windows' own: those are the API sets
# (api-ms-win-*, which Windows maps to its DLLs) and the DLLs Wine provides in Windows' place,
# whose list is Windows' own.
mapfile -t dll_dirs <"$build/windows-dll-dirs.txt"
windows_dlls=$(dpkg -L libwine:amd64 2>/dev/null | sed -n 's|/x86_64-windows/kernel32\.dll$|/x86_64-windows|p')
[ -d "$windows_dlls" ] || die "Wine's list of Windows DLLs is missing: install wine64 with scripts/install-deps.sh"

# Plugins have no import entry: Qt loads them by name at run time, so they are listed here.
#   platforms/qwindows.dll            Qt's window system on Windows: without it nothing starts
#   styles/qwindowsvistastyle.dll     the native look, the style Qt picks first on Windows; without
#                                     it the windows fall back to the older "windows" style
# No image-format plugin: the console decodes its logo with libjpeg itself, and its icon is a
# resource of its own file.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

file_in() { # file_in NAME DIR...: the file NAME, in any case, in the first DIR that holds it
  local name=$1 dir hit
  shift
  for dir; do
    hit=$(find "$dir" -maxdepth 1 -type f -iname "$name" -print -quit)
    if [ -n "$hit" ]; then
      echo "$hit"
      return 0
    fi
  done
  return 1
}
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

rm -rf "$package"
mkdir -p "$stage"

# The programs, the plugins, then every DLL they need, each copied once.
queue=()
while read -r program; do
  [ -n "$program" ] || continue
  [ -f "$program" ] || die "$program is not built"
  cp "$program" "$stage/"
  queue+=("$program")
done <"$build/windows-programs.txt"
for plugin in "${plugins[@]}"; do
  [ -f "$kit/plugins/$plugin" ] || die "the kit has no plugin $plugin"
  mkdir -p "$stage/$(dirname "$plugin")"
  cp "$kit/plugins/$plugin" "$stage/$plugin"
  queue+=("$kit/plugins/$plugin")
done
# Qt's Polish translation, which the console loads from the folder "translations" beside it.
[ -f "$kit/translations/qtbase_pl.qm" ] || die "the kit has no translations/qtbase_pl.qm: run scripts/windows-kit.sh"
mkdir -p "$stage/translations"
cp "$kit/translations/qtbase_pl.qm" "$stage/translations/"
declare -A seen=()
system=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  dlls=$(imports "$file")
  while read -r dll; do
    [ -n "$dll" ] || continue
    key=${dll,,}
    [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    if found=$(file_in "$dll" "${dll_dirs[@]}"); then
      cp "$found" "$stage/$(basename "$found")"
      queue+=("$found")
    elif [[ $key == api-ms-win-* || $key == ext-ms-win-* ]] || file_in "$dll" "$windows_dlls" >/dev/null; then
      system+=("$dll")
    else
      die "$(basename "$file") needs $dll, which is neither in ${dll_dirs[*]} nor one of Windows' own DLLs"
    fi
  done <<<"$dlls"
done
say "Windows' own DLLs, not shipped: ${system[*]}"

find "$stage" \( -iname '*.exe' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-all {} +
# No qt.conf: a Qt whose DLLs lie beside the program takes the program's folder for its own and
# finds its plugins there (platforms\, styles\).
say "$name: $(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"

# The portable folder as a zip; zip adds to an archive that exists, so an old one goes first.
rm -f "$zip"
(cd "$package" && zip -q -r -X "$zip" "$name")

# The installer's lists of files, one command a line, from the portable folder: the folders it
# installs into first, then the files; the uninstaller removes the files, then the folders, deepest
# first (each only when empty).
nsis_path() { echo "$1" | tr / '\\'; }
files=$package/files.nsh
unfiles=$package/unfiles.nsh
: >"$files"
: >"$unfiles"
while read -r dir; do
  dir=${dir#.}
  echo "SetOutPath \"\$INSTDIR$(nsis_path "$dir")\"" >>"$files"
  while read -r f; do
    echo "File \"$stage$dir/$f\"" >>"$files"
    echo "Delete \"\$INSTDIR$(nsis_path "$dir/$f")\"" >>"$unfiles"
  done < <(find "$stage$dir" -maxdepth 1 -type f -printf '%f\n' | sort)
done < <(cd "$stage" && find . -type d | sort)
while read -r dir; do
  echo "RMDir \"\$INSTDIR$(nsis_path "${dir#.}")\"" >>"$unfiles"
done < <(cd "$stage" && find . -mindepth 1 -type d | sort -r)

makensis -V2 -WX -DVERSION="$version" -DFILES="$files" -DUNFILES="$unfiles" \
  -DSIZE_KB="$(du -sk "$stage" | cut -f1)" -DICON="$PWD/packaging/windows/czasomir.ico" \
  -DOUTFILE="$setup" packaging/windows/czasomir.nsi
say "$(basename "$setup"): $(du -h "$setup" | cut -f1); $(basename "$zip"): $(du -h "$zip" | cut -f1)"
