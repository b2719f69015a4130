#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QRadioButton;

// Fonts and colours of the console's windows, and how their texts keep room in them.

// "MS Sans Serif" where installed, else "Liberation Sans".
QFont uiFont(int pointSize);
QFont uiFontPx(int pixelHeight);
// "Calibri" where installed, else the metric-compatible "Carlito".
QFont calibriFontPx(int pixelHeight);

namespace colors {
inline const QColor red{255, 0, 0};
inline const QColor lime{0, 255, 0};
inline const QColor blue{0, 0, 255};
inline const QColor navy{0, 0, 128};
inline const QColor green{0, 128, 0};
inline const QColor silver{192, 192, 192};
inline const QColor grey{128, 128, 128};
inline const QColor white{255, 255, 255};
inline const QColor black{0, 0, 0};
inline const QColor moneyGreen{192, 220, 192};
inline const QColor amber{255, 191, 0}; // "CZEKAM NA PORT"
} // namespace colors

// The system's button-face and window-text colours.
QColor buttonFace();
QColor windowText();

// The windows' places were measured with "MS Sans Serif"; where the substitute font is wider, a
// text would be cut at its control's edge. These controls grow to the right, by what their text
// lacks, and never shrink: their place and height stay.
// A label takes its whole text.
QLabel* fitted(QLabel* label);
// A radio button takes its caption beside its indicator.
QRadioButton* fitted(QRadioButton* button);
