# Sourced by the project's scripts. One policy for parallel work: every build and test run uses
# CZAS_JOBS jobs, by default one per core.
jobs="${CZAS_JOBS:-$(nproc)}"

# A value of a configured build folder's CMake cache (CMAKE_PROJECT_VERSION, CZAS_WINDOWS_KIT).
cmake_cache_value() { # cmake_cache_value BUILD NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# Waits until COMMAND succeeds, trying ten times a second, for at most SECONDS; fails when it never
# did. The one way the scripts wait for something to happen.
wait_until() { # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The folders of a Windows build's DLLs (the kit's Qt, MinGW-w64's runtime; packaging/install.cmake
# lists them), as Wine's search path for programs run outside the tests.
windows_dll_path() { # windows_dll_path BUILD
  sed 's|^|Z:|; s|/|\\|g' "$1/windows-dll-dirs.txt" | paste -sd ';'
}

# Starts a virtual display (Xvfb) of SIZE (1280x1024) for a try-out's windows: its name in DISPLAY,
# its process in display_pid, its output in LOG.
start_virtual_display() { # start_virtual_display SIZE LOG
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$number" >"$2" 2>&1 &
  display_pid=$!
  if ! wait_until 10 test -s "$number"; then
    echo "Xvfb did not start; see $2" >&2
    rm -f "$number"
    return 1
  fi
  DISPLAY=:$(head -n 1 "$number")
  export DISPLAY
  rm -f "$number"
}

# The first visible window whose title matches PATTERN, in `window`; fails when there is none.
find_window() { # find_window PATTERN
  window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

# A Linux path as a Windows program under Wine names it: /a/b -> Z:\a\b.
windows_path() {
  echo "Z:$1" | tr / '\\'
}
