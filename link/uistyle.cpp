#include "link/uistyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace {
QString family(const QString& wanted, const QString& fallback) {
    return QFontDatabase::families().contains(wanted) ? wanted : fallback;
}
QString sansFamily() {
    return family(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}
} // namespace

QFont uiFont(int pointSize) {
    return QFont(sansFamily(), pointSize);
}

QFont uiFontPx(int pixelHeight) {
    QFont font(sansFamily());
    font.setPixelSize(pixelHeight);
    return font;
}

QFont calibriFontPx(int pixelHeight) {
    QFont font(family(QStringLiteral("Calibri"), QStringLiteral("Carlito")));
    font.setPixelSize(pixelHeight);
    return font;
}

QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

QColor windowText() {
    return QApplication::palette().color(QPalette::WindowText);
}
