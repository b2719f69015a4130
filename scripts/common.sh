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

# The project's version (CMake's project(VERSION)) as a configured build folder records it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
