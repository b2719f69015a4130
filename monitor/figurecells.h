#pragma once

#include "monitor/plainglyphs.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <optional>

// The bus monitor's statistics: cells of figures ("1234", "100 %", "12,5 ms", "—"), right-aligned,
// whose texts change every second. A changed cell drawn by the styled delegate costs its text's
// shaping three times over (to elide, to lay out, to draw); this delegate sets a plain cell's figures
// without the shaper (PlainGlyphs) where the styled delegate would have drawn them, and leaves every
// other cell (selected, with focus, elided, or of other characters) to the styled delegate, and
// every cell of a font and size for which the two were found to differ (tried once).
namespace monitor {

class FigureCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How many cells it has drawn plain.
    int plainCells() const { return plainCells_; }

private:
    static bool drawPlain(QPainter* painter, const QStyleOptionViewItem& cell, const PlainGlyphs::Set& set);
    bool placedAsStyled(const QStyleOptionViewItem& cell) const;

    mutable std::optional<PlainGlyphs> plain_; // for plainFont_
    mutable QFont plainFont_;
    mutable QHash<quint64, bool> placedAsStyled_; // for plainFont_, by the cell's width and height
    mutable int plainCells_ = 0;
};

} // namespace monitor
