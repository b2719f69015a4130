#include "monitor/figurecells.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

namespace monitor {

namespace {

const QStyle* styleOf(const QStyleOptionViewItem& cell) {
    return cell.widget ? cell.widget->style() : QApplication::style();
}

} // namespace

// Draws the set figures where the styled delegate puts a text: within the cell less a margin each
// side, the line's right end at the room's right edge, the line's height centred. False when they
// do not fit there (the styled delegate would elide them).
bool FigureCellDelegate::drawPlain(QPainter* painter, const QStyleOptionViewItem& cell,
                                   const PlainGlyphs::Set& set) {
    const int margin = styleOf(cell)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
    if (set.width > room.width())
        return false;
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setPen(cell.palette.color(group, QPalette::Text));
    painter->drawGlyphRun(QPointF(room.left() + (room.width() - set.width),
                                  room.top() + centredBaseline(room.height(), cell.font)),
                          set.run);
    painter->restore();
    return true;
}

// Whether, for cells of this font and size, the plain drawing is the styled delegate's: tried once
// on a few figures, each drawn both ways. (A style or a system may place a line otherwise: such
// cells are all left to the styled delegate.)
bool FigureCellDelegate::placedAsStyled(const QStyleOptionViewItem& cell) const {
    const quint64 key = quint64(quint32(cell.rect.width())) << 32 | quint32(cell.rect.height());
    if (const auto known = placedAsStyled_.constFind(key); known != placedAsStyled_.constEnd())
        return *known;
    bool same = true;
    for (const QString& figures :
         {QStringLiteral("0"), QStringLiteral("1234"), QStringLiteral("100 %"), QStringLiteral("12,5 ms"),
          QStringLiteral("3,25 ms"), QStringLiteral("—")}) {
        QStyleOptionViewItem probe = cell;
        probe.rect = QRect(QPoint(), cell.rect.size());
        probe.text = figures;
        const std::optional<PlainGlyphs::Set> set = plain_->set(figures);
        QImage styled(probe.rect.size(), QImage::Format_ARGB32_Premultiplied);
        styled.fill(Qt::white);
        QImage plain = styled;
        QPainter byStyle(&styled);
        styleOf(cell)->drawControl(QStyle::CE_ItemViewItem, &probe, &byStyle, cell.widget);
        byStyle.end();
        QPainter byPlain(&plain);
        const bool fits = set && drawPlain(&byPlain, probe, *set);
        byPlain.end();
        if (fits && plain != styled)
            same = false;
    }
    placedAsStyled_.insert(key, same);
    return same;
}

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
    if (plainCell) {
        if (!plain_ || plainFont_ != cell.font) {
            plain_.emplace(cell.font);
            plainFont_ = cell.font;
            placedAsStyled_.clear();
        }
        const std::optional<PlainGlyphs::Set> set = plain_->set(cell.text);
        if (set && placedAsStyled(cell) && drawPlain(painter, cell, *set)) {
            ++plainCells_;
            return;
        }
    }
    QStyledItemDelegate::paint(painter, option, index);
}

} // namespace monitor
