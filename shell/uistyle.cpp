#include "shell/uistyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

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

namespace {
// How wide a text is drawn: its advance, or its ink where the last glyph reaches beyond that.
int drawnWidth(const QFontMetrics& metrics, const QString& text) {
    return qMax(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}
} // namespace

QLabel* fitted(QLabel* label) {
    const int needed = qMax(label->sizeHint().width(), drawnWidth(label->fontMetrics(), label->text()));
    label->resize(qMax(label->width(), needed), label->height());
    return label;
}

QRadioButton* fitted(QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The room the style leaves for the caption once the indicator and the gap after it are drawn.
    const int room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
    const int needed = drawnWidth(button->fontMetrics(), button->text());
    if (needed > room)
        button->resize(button->width() + needed - room, button->height());
    return button;
}
