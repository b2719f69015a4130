#include "link/uistyle.h"

#include <QFontDatabase>

namespace {

// Only a family that is really installed counts: the font configuration would happily substitute
// something for any name, and that substitute need not keep the metrics the windows rely on.
QString installedOr(const QString& wanted, const QString& fallback) {
    return QFontDatabase::families().contains(wanted, Qt::CaseInsensitive) ? wanted : fallback;
}

QString sansSerifFamily() {
    return installedOr(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

} // namespace

QFont uiFont(int pointSize) {
    QFont font(sansSerifFamily());
    font.setPointSize(pointSize);
    return font;
}

QFont uiFontPx(int pixelHeight) {
    QFont font(sansSerifFamily());
    font.setPixelSize(pixelHeight);
    return font;
}

QFont calibriFontPx(int pixelHeight) {
    QFont font(installedOr(QStringLiteral("Calibri"), QStringLiteral("Carlito")));
    font.setPixelSize(pixelHeight);
    return font;
}
