#!/usr/bin/env bash
# Renders the console's windows to docs/main-window.png, docs/port-list.png and docs/bus-monitor.png, headless.
# The picture of the Windows console, docs/windows-console.png, is rendered under Wine by
# scripts/windows-screenshot.sh, after scripts/windows.sh has built it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target czasomir-render
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/bin/czasomir-render docs
echo "docs/main-window.png docs/port-list.png docs/bus-monitor.png"
