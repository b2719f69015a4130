#include "monitor/figurecells.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QtMath>

namespace monitor {

void FigureCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Wrapping does not matter to a text that fits on its line, and only such a text is set here.
    const QStyleOptionViewItem::ViewItemFeatures plainFeatures =
        QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
    const bool plainCell = !(cell.state & (QStyle::State_Selected | QStyle::State_HasFocus)) &&
                           (cell.features & ~plainFeatures) == 0 &&
                           cell.displayAlignment == (Qt::AlignRight | Qt::AlignVCenter) &&
                           cell.direction == Qt::LeftToRight && cell.backgroundBrush.style() == Qt::NoBrush;
    std::optional<PlainGlyphs::Set> set;
    if (plainCell) {
        if (!plain_ || plainFont_ != cell.font) {
            plain_.emplace(cell.font);
            plainFont_ = cell.font;
        }
        set = plain_->set(cell.text);
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Where the styled delegate puts the text: within the cell less a margin each side, its line's
    // right end at the room's right edge, the line's height centred.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
    if (!set || set->width > room.width()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QFontMetricsF metrics(cell.font);
    const int top = room.top() + (room.height() - qCeil(metrics.height())) / 2;
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setPen(cell.palette.color(group, QPalette::Text));
    painter->drawGlyphRun(QPointF(room.left() + (room.width() - set->width), top + metrics.ascent()),
                          set->run);
    painter->restore();
}

} // namespace monitor
