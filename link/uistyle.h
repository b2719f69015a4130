#pragma once

#include <QColor>
#include <QFont>

// The console's fonts and colours, shared by every window. The windows were drawn for "MS Sans
// Serif" and "Calibri"; where those are not installed, the metric-compatible "Liberation Sans" and
// "Carlito" take their place, so sizes and places stay as drawn.

// "MS Sans Serif" (else "Liberation Sans") at the given point size.
QFont uiFont(int pointSize);
// "MS Sans Serif" (else "Liberation Sans") with the given character height in pixels.
QFont uiFontPx(int pixelHeight);
// "Calibri" (else "Carlito") with the given character height in pixels.
QFont calibriFontPx(int pixelHeight);

namespace uicolor {
inline constexpr QColor black{0, 0, 0};
inline constexpr QColor red{255, 0, 0};
inline constexpr QColor silver{192, 192, 192};
// Text styled as a link, such as the maker's web address.
inline constexpr QColor linkBlue{0, 0, 255};
} // namespace uicolor
