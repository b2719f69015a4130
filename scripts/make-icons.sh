#!/usr/bin/env bash
# Draws the console's icon, a clock face in the logo's colours, and writes it as
#   packaging/czasomir.svg                 the scalable icon
#   packaging/icons/czasomir-<N>.png       N = 48, 128, 256, rendered by ImageMagick's `convert`
#   packaging/windows/czasomir.ico         the Windows icon (the program's, the installer's, the
#                                          Start-menu entry's), 16 to 256 pixels
# from one list of shapes, so they always agree. Run again after changing a shape.
set -euo pipefail
cd "$(dirname "$0")/.."

blue='#1e4f8c'
red='#dd2222'

# The shapes on a 256 x 256 canvas, one a line:
#   circle CX CY R COLOUR
#   line X1 Y1 X2 Y2 WIDTH COLOUR      (round ends)
shapes() {
    echo "circle 128 128 120 $blue"
    echo "circle 128 128 102 white"
    # Twelve hour marks; the quarters are longer and thicker.
    awk -v c="$blue" 'BEGIN {
        for (h = 0; h < 12; ++h) {
            a = h * 3.14159265358979 / 6; s = sin(a); k = cos(a)
            inner = (h % 3 == 0) ? 78 : 86; width = (h % 3 == 0) ? 10 : 5
            printf "line %.2f %.2f %.2f %.2f %d %s\n", 128 + inner * s, 128 - inner * k,
                   128 + 94 * s, 128 - 94 * k, width, c
        }
    }'
    # Ten past ten: the hour hand, the minute hand, then the second hand and its hub.
    echo "line 128 128 83.00 102.00 14 $blue"
    echo "line 128 128 198.15 87.50 10 $blue"
    echo "line 150.00 166.11 84.00 51.79 4 $red"
    echo "circle 128 128 10 $red"
}

mkdir -p packaging/icons packaging/windows

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
    echo '  <title>Czasomir</title>'
    shapes | while read -r kind a b c d e f; do
        case $kind in
        circle) echo "  <circle cx=\"$a\" cy=\"$b\" r=\"$c\" fill=\"$d\"/>" ;;
        line) echo "  <line x1=\"$a\" y1=\"$b\" x2=\"$c\" y2=\"$d\" stroke=\"$f\" stroke-width=\"$e\" stroke-linecap=\"round\"/>" ;;
        esac
    done
    echo '</svg>'
} >packaging/czasomir.svg

# Drawn four times larger and scaled down, for smooth edges at every size.
draw=()
while read -r kind a b c d e f; do
    case $kind in
    circle)
        draw+=(-stroke none -fill "$d" -draw "$(awk -v x="$a" -v y="$b" -v r="$c" \
            'BEGIN { printf "circle %.1f,%.1f %.1f,%.1f", 4*x, 4*y, 4*x, 4*(y-r) }')")
        ;;
    line)
        draw+=(-fill none -stroke "$f" -strokewidth "$((4 * e))" -draw "$(awk -v x1="$a" -v y1="$b" \
            -v x2="$c" -v y2="$d" 'BEGIN { printf "stroke-linecap round line %.1f,%.1f %.1f,%.1f", 4*x1, 4*y1, 4*x2, 4*y2 }')")
        ;;
    esac
done < <(shapes)

big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
convert -size 1024x1024 xc:none "${draw[@]}" "$big"
for size in 48 128 256; do
    convert "$big" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:packaging/icons/czasomir-$size.png"
    echo "wrote packaging/icons/czasomir-$size.png"
done
# Windows picks the size it needs from one file: 16 to 32 for lists, menus and title bars, 48 and
# 64 for icon views, 256 for large tiles (kept as PNG inside the file).
sizes=()
for size in 16 20 24 32 40 48 64 256; do
    sizes+=('(' -clone 0 -resize "${size}x${size}" ')')
done
convert "$big" -filter Lanczos "${sizes[@]}" -delete 0 -depth 8 -strip packaging/windows/czasomir.ico
echo "wrote packaging/windows/czasomir.ico"
echo "wrote packaging/czasomir.svg"
