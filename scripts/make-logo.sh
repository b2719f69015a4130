#!/usr/bin/env bash
# Draws the console's logo (a clock face beside the name) and writes it as the JPEG that the help
# window shows: console/resources/logo.jpg, 200 x 120 px. Needs ImageMagick's `convert`.
set -euo pipefail
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
out=console/resources/logo.jpg
convert -size 200x120 xc:white \
    -fill '#1e4f8c' -stroke '#1e4f8c' -strokewidth 3 -draw 'circle 50,50 50,12' \
    -fill white -stroke none -draw 'circle 50,50 50,17' \
    -fill '#1e4f8c' \
    -draw 'rectangle 48,20 52,27' -draw 'rectangle 48,73 52,80' \
    -draw 'rectangle 20,48 27,52' -draw 'rectangle 73,48 80,52' \
    -stroke '#1e4f8c' -strokewidth 4 -draw 'line 50,50 50,28' \
    -strokewidth 3 -draw 'line 50,50 68,58' \
    -stroke '#d22' -strokewidth 1 -draw 'line 50,50 34,30' \
    -stroke none -fill '#d22' -draw 'circle 50,50 50,53' \
    -fill '#1e4f8c' -font "$font" -pointsize 24 -annotate +92+58 'Czas' \
    -fill '#d22' -pointsize 24 -annotate +92+84 'omir' \
    -fill '#1e4f8c' -draw 'rectangle 10,100 190,103' \
    -strip -quality 85 -sampling-factor 2x2 "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
