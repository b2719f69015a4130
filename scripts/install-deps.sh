#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the console needs; with
# --bench also what the benchmarks compare against or watch with (CuteCom, xev). The only script
# that installs anything. Safe to run again: packages already present are left as they are.
#
#   scripts/install-deps.sh [--bench]
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-serialport-dev qt6-tools-dev-tools libqt6serialport6 qt6-qpa-plugins
  qt6-translations-l10n
  libgl-dev libjpeg62-turbo-dev libxcb1-dev
  fonts-crosextra-carlito fonts-liberation2
  xvfb xauth xdotool imagemagick desktop-file-utils
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip ninja-build qt6-base-dev-tools dpkg-dev python3
)
case "${1:-}" in
  --bench) packages+=(cutecom x11-utils) ;;
  "") ;;
  *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
