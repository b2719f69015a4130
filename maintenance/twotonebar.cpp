/*
 * Paints the whole bar itself: background, a one-pixel border, a fill from the left in proportion
 * to the value, then the figure twice. Each pass is clipped to one side of the fill's edge, so
 * every part of the figure contrasts with what lies under it.
 */
#include "maintenance/twotonebar.h"

#include <QPainter>

TwoToneProgressBar::TwoToneProgressBar(QWidget* parent)
    : QProgressBar(parent), background_(palette().color(QPalette::Base)),
      fill_(palette().color(QPalette::Highlight)), border_(palette().color(QPalette::Mid)) {
    // Inside the border: where the fill and the figure go.
    setContentsMargins(1, 1, 1, 1);
}

void TwoToneProgressBar::setColours(const QColor& background, const QColor& fill, const QColor& border) {
    background_ = background;
    fill_ = fill;
    border_ = border;
    update();
}

void TwoToneProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setPen(border_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect inside = contentsRect();
    // These are 64-bit so the span of a full int range cannot overflow. A value outside
    // minimum..maximum is clamped, so the fill stays within the border.
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 done = qBound<qint64>(0, qint64(value()) - minimum(), span);
    // For example, range 0..100 at 25 with 200 pixels inside gives 200*25/100 = 50 pixels. An
    // empty range fills nothing.
    const int filledWidth = span > 0 ? int(inside.width() * done / span) : 0;
    const QRect filled(inside.topLeft(), QSize(filledWidth, inside.height()));
    painter.fillRect(filled, fill_);

    if (!isTextVisible())
        return;
    const QString figure = text();
    painter.setFont(font());
    // This pass paints the part of the figure over the fill; the next paints the part right of the
    // fill's edge.
    painter.setClipRect(filled);
    painter.setPen(background_);
    painter.drawText(inside, alignment() | Qt::AlignVCenter, figure);
    painter.setClipRect(inside.adjusted(filledWidth, 0, 0, 0));
    painter.setPen(fill_);
    painter.drawText(inside, alignment() | Qt::AlignVCenter, figure);
}
