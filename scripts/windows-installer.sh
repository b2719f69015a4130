#!/usr/bin/env bash
# Makes the Windows installer (packaging/windows/czasomir.nsi) of a portable folder:
#
#   scripts/windows-installer.sh FOLDER VERSION INSTALLER
#
# It installs every file of FOLDER, names itself VERSION (three numbers: 2.7.0) and is written to
# INSTALLER. scripts/windows-package.sh runs it for the build's portable folder; scripts/windows.sh's
# try-out also for folders of its own, to try an upgrade from one version to another.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "windows-installer: $*" >&2; }
die() {
  say "$*"
  exit 1
}

[ $# -eq 3 ] || die "usage: $0 FOLDER VERSION INSTALLER"
[ -d "$1" ] || die "no folder $1"
stage=$(realpath "$1")
version=$2
setup=$(realpath -m "$3") # makensis works in the script's folder
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "the version $version is not three numbers"

# The name of the mutex a running console holds, as the console's source spells it (a C string:
# its backslash doubled).
mark=$(sed -n 's/.*RunningMarkName\[\] *= *L"\([^"]*\)".*/\1/p' shell/runningmark.h | sed 's/\\\\/\\/g')
[ -n "$mark" ] || die "no RunningMarkName in shell/runningmark.h"

# The installer's lists, from the folder: CZAS_PACKED_FILES names each file with its folder inside
# the installation (empty, or \platforms), its path there and where it is packed from;
# CZAS_PACKED_FOLDERS the folders, deepest first. The script inserts a macro of its own for each
# entry: to look whether a file may be replaced, to install it, to remove it.
lists=$(mktemp)
trap 'rm -f "$lists"' EXIT
nsis_path() { echo "$1" | tr / '\\'; }
{
  echo '!macro CZAS_PACKED_FILES ACTION'
  while read -r file; do
    file=${file#./}
    dir=$(dirname "$file")
    [ "$dir" = . ] && dir= || dir=\\$(nsis_path "$dir")
    echo "  !insertmacro \${ACTION} \"$dir\" \"$(nsis_path "$file")\" \"$stage/$file\""
  done < <(cd "$stage" && find . -type f | sort)
  echo '!macroend'
  echo '!macro CZAS_PACKED_FOLDERS ACTION'
  while read -r dir; do
    echo "  !insertmacro \${ACTION} \"\\$(nsis_path "${dir#./}")\""
  done < <(cd "$stage" && find . -mindepth 1 -type d | sort -r)
  echo '!macroend'
} >"$lists"

makensis -V2 -WX -DVERSION="$version" -DFILES="$lists" -DSIZE_KB="$(du -sk "$stage" | cut -f1)" \
  -DICON="$PWD/packaging/windows/czasomir.ico" -DCONSOLE_MARK="$mark" -DOUTFILE="$setup" \
  packaging/windows/czasomir.nsi
