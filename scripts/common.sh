# Sourced by the project's scripts. One policy for parallel work: every build and test run uses
# CZAS_JOBS jobs, by default one per core.
jobs="${CZAS_JOBS:-$(nproc)}"

# The folders of MinGW-w64's runtime DLLs (libstdc++, libgcc_s_seh, libwinpthread), which the
# Windows programs load beside the Qt DLLs.
mingw_runtime_dirs() {
  local dll path
  for dll in libstdc++-6.dll libwinpthread-1.dll; do
    path=$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)
    [ -f "$path" ] || { echo "MinGW-w64 has no $dll: install it with scripts/install-deps.sh" >&2; return 1; }
    dirname "$(realpath "$path")"
  done
}

# A Linux path as a Windows program under Wine names it: /a/b -> Z:\a\b.
windows_path() { echo "Z:$1" | tr / '\\'; }

# WINEPATH for the Windows programs built against the kit in folder $1: its Qt DLLs and MinGW-w64's
# runtime DLLs.
kit_wine_path() {
  local path dir
  path=$(windows_path "$1/bin")
  while read -r dir; do
    path+=";$(windows_path "$dir")"
  done <<<"$(mingw_runtime_dirs)"
  echo "$path"
}

# The project's version (CMake's project(VERSION)) as a configured build folder records it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
