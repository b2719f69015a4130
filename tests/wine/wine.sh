#!/usr/bin/env bash
# Wine for the Windows build, in a prefix of the build's own (WINEPREFIX, never ~/.wine):
#
#   wine.sh start             makes the prefix when it is new, starts its one wineserver (kept
#                             until `wine.sh end`) and takes away every COM and LPT port Wine
#                             mapped from this machine, so a program there sees only the ports a
#                             test or a try-out maps itself; then starts the program that
#                             CZAS_WINE_DESKTOP names, if any, to hold the session's desktop
#                             (tests/wine/desktop.cpp); with CZAS_WINE_SESSION_DISPLAY=1 the
#                             session's desktop is on an X server of its own (Xvfb, its name in
#                             <prefix>.display), where a program given that DISPLAY can show
#                             windows (wine-run: CZAS_WINE_ON_DISPLAY); without a display Wine
#                             refuses every top-level window ("nodrv_CreateWindow")
#   wine.sh end               ends the prefix's wineserver and whatever still runs in it
#   wine.sh ports             passes when the prefix offers no port but ours: no COM or LPT name
#                             leads anywhere but to a pseudo-terminal, and the registry's tables of
#                             serial and parallel ports hold no value but those named Czasomir…
#   wine.sh run PROGRAM [ARGUMENT...]
#                             runs PROGRAM in the prefix's session; refuses when no wineserver runs
#                             there: Wine would start a session of its own, with the host's ports
#
# The build's own wrapper, build-windows/wine-run, names the tests' prefix and sets what they need
# (tests/wine/wine-run.in); the scripts name the prefixes of their try-outs themselves.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No dialogs offering to install Mono or Gecko.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# Where the prefix's session writes: a wineserver, and every program the session starts by itself
# (services, device drivers), keeps the output of whoever started it open, so it never writes to
# a pipe that CTest or a script reads to the end.
session_log=$WINEPREFIX.session.log
# A prefix this script made carries own_mark from its first moment, ready_mark once it is complete
# (a try-out takes ready_mark away while it leaves something installed there). A prefix that is
# not ready is made anew; one that is not ours is never touched.
own_mark=$WINEPREFIX/.czasomir-prefix
ready_mark=$WINEPREFIX/.czasomir-ready

say() { echo "wine.sh: $*" >&2; }
. "$(dirname "$0")/../../scripts/common.sh" # wait_until, start_virtual_display

reg() { "$wine" reg "$@" </dev/null 2>>"$session_log"; }

serial_table='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
parallel_table='HKLM\HARDWARE\DEVICEMAP\PARALLEL PORTS'

# Each time a prefix's wineserver starts, Wine's mount manager links comN and lptN in dosdevices to
# the machine's serial and parallel devices (/dev/ttyS0, which may be the machine's own console,
# /dev/ttyUSB0, /dev/lp0) and lists them in the registry's tables of ports. It makes the parallel
# table after it has done all the serial ports; the tables are volatile, so that table is there
# only once this session's mount manager has run. Then its links and entries are taken away.
ports_listed() { reg query "$parallel_table" >/dev/null; }
forget_host_ports() {
  if ! wait_until 60 ports_listed; then
    say "Wine's mount manager has not listed the ports within 60 s; see $session_log"
    return 1
  fi
  rm -f "$WINEPREFIX"/dosdevices/com[0-9]* "$WINEPREFIX"/dosdevices/lpt[0-9]*
  reg delete "$serial_table" /va /f >/dev/null
  reg delete "$parallel_table" /va /f >/dev/null
}

# The session's X server, when it has one.
end_display() {
  if [ -f "$WINEPREFIX.xvfb.pid" ]; then
    kill "$(cat "$WINEPREFIX.xvfb.pid")" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX.xvfb.pid" "$WINEPREFIX.display"
}

start() {
  # A wineserver left over from an interrupted run, with the ports it had, is ended first.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  local fresh=
  if [ ! -f "$ready_mark" ]; then
    if [ -e "$WINEPREFIX" ] && [ ! -f "$own_mark" ] && [ -n "$(ls -A "$WINEPREFIX")" ]; then
      say "$WINEPREFIX is a Wine prefix of someone else's; name a folder of the build's own"
      return 1
    fi
    rm -rf "$WINEPREFIX"
    fresh=1
  fi
  mkdir -p "$WINEPREFIX"
  touch "$own_mark"
  : >"$session_log"
  # The display is there before the session's first program: Wine starts the desktop's own
  # process (explorer) with the environment of whichever program first needs it.
  end_display # one left over from an interrupted run
  if [ "${CZAS_WINE_SESSION_DISPLAY:-}" = 1 ]; then
    start_virtual_display 1024x768 "$WINEPREFIX.xvfb.log" || return 1
    echo "$display_pid" >"$WINEPREFIX.xvfb.pid"
    echo "$DISPLAY" >"$WINEPREFIX.display"
  fi
  "$wineserver" -p </dev/null >>"$session_log" 2>&1
  if [ -n "$fresh" ]; then
    "$wine" wineboot -i </dev/null >>"$session_log" 2>&1 || {
      say "wineboot could not make the prefix $WINEPREFIX; see $session_log"
      return 1
    }
  fi
  forget_host_ports
  if [ -n "${CZAS_WINE_DESKTOP:-}" ]; then
    "$wine" "$CZAS_WINE_DESKTOP" </dev/null >"$WINEPREFIX.desktop.log" 2>>"$session_log" &
    if ! wait_until 60 grep -q '^ready' "$WINEPREFIX.desktop.log"; then
      say "$CZAS_WINE_DESKTOP did not take the desktop within 60 s; see $session_log"
      return 1
    fi
  fi
  touch "$ready_mark"
}

end() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  end_display
}

# Whether a wineserver runs for this prefix: it works in a folder named after the prefix's device
# and inode (server-<dev>-<inode>, both in hex).
server_runs() {
  [ -d "$WINEPREFIX" ] || return 1
  local folder pid
  folder=server-$(stat -Lc %D "$WINEPREFIX")-$(printf %x "$(stat -Lc %i "$WINEPREFIX")")
  for pid in $(pgrep -u "$(id -u)" wineserver); do
    [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$folder" ]] && return 0
  done
  return 1
}

ports() {
  local problems=0 link target table name
  for link in "$WINEPREFIX"/dosdevices/com[0-9]* "$WINEPREFIX"/dosdevices/lpt[0-9]*; do
    target=$(readlink "$link") || continue # gone meanwhile: a fixture's far end has ended
    echo "${link##*/} -> $target"
    if [[ $target != /dev/pts/* ]]; then
      echo "${link##*/} leads to $target, which is not a line of ours"
      problems=1
    fi
  done
  for table in "$serial_table" "$parallel_table"; do
    # `reg query` shows each value as "    NAME    REG_TYPE    DATA".
    while read -r name _; do
      echo "$table: $name"
      if [[ $name != Czasomir* ]]; then
        echo "$table lists $name, which is not a port of ours"
        problems=1
      fi
    done < <(reg query "$table" | tr -d '\r' | grep '^    ' || true)
  done
  return "$problems"
}

case "${1:-}" in
start) start ;;
end) end ;;
ports) ports ;;
run)
  shift
  if ! server_runs; then
    say "no session runs in $WINEPREFIX: start one with \`$0 start\` (CTest's fixture wine_prefix does)"
    exit 125
  fi
  exec "$wine" "$@"
  ;;
*)
  echo "usage: $0 start | end | ports | run PROGRAM [ARGUMENT...]" >&2
  exit 2
  ;;
esac
