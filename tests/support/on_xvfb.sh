#!/usr/bin/env bash
# Runs a test on an X server of its own (Xvfb) with Qt's X11 platform, for a test that needs a
# desktop: other programs' windows, the focus, keys pressed through XTest.
#
#   tests/support/on_xvfb.sh PROGRAM [ARGUMENT...]
set -euo pipefail
. "$(dirname "$0")/../../scripts/common.sh" # start_virtual_display
log=$(mktemp)
display_pid=
trap '[ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null; rm -f "$log"' EXIT
start_virtual_display 1024x768 "$log"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
