#!/usr/bin/env bash
# Renders the pictures of the documentation, headless:
#   docs/main-window.png, docs/port-list.png, docs/bus-monitor.png,
#   docs/service-window.png                                          the console's windows on Linux
#                                                                    (czasomir-render)
#   docs/windows-console.png   the console built for Windows, under Wine (scripts/windows-screenshot.sh)
# The Windows picture needs the Windows build, which scripts/windows.sh makes once the Windows kit
# is cached: where this machine has it, the console for Windows is built again from this source and
# its picture taken; where it has not, the picture is left as it is, and this says so. Each picture
# of the main window names the menu bar's items it shows, which tst_docpictures compares with the
# window the source makes: a picture left behind by a change to the menu does not go unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target czasomir-render
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/bin/czasomir-render docs
echo "docs/main-window.png docs/port-list.png docs/bus-monitor.png docs/service-window.png"

kit=$(cmake_cache_value build-windows CZAS_WINDOWS_KIT)
if [ -n "$kit" ] && [ -f "$kit/.complete" ] && [ -f build-windows/CMakeCache.txt ]; then
  CZAS_WINDOWS_KIT=$kit cmake --build build-windows --target czasomir -j"$jobs" >/dev/null
  scripts/windows-screenshot.sh
else
  echo "render-docs: docs/windows-console.png is left as it is: there is no Windows build here." >&2
  echo "render-docs: run scripts/windows.sh once (it builds the Windows kit when missing), then this again." >&2
fi
