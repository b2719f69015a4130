#include "monitor/trafficlistview.h"

#include "monitor/plainglyphs.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCache>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace monitor {

namespace {

// A cell's text drawn once, on its background, for a given room: what a cell shows is copied from
// it. The text is drawn exactly as on the list (same font, colours and place), so a copy shows
// what drawing it there would have shown.
struct Sprite {
    QString text;
    QRgb ink;
    QRgb paper;
    QSize room;

    bool operator==(const Sprite&) const = default;
};

size_t qHash(const Sprite& sprite, size_t seed = 0) {
    return qHashMulti(seed, sprite.text, sprite.ink, sprite.paper, sprite.room.width(), sprite.room.height());
}

} // namespace

// A scroll bar that redraws only what changes of it, and, while the list follows the line, at most
// once a second. The list's range grows by a few rows at every refresh, which shrinks the slider by
// a pixel or so until it reaches its least length; the style draws the whole scroll bar for any
// part of it (clipped), which cost more than the rows that came. A change the operator makes
// (dragging, the wheel, a click) is drawn at once.
class TrafficListView::SteadyScrollBar : public QScrollBar {
public:
    // How long the slider may lag behind a list that follows the line.
    static constexpr int FollowingRedrawMs = 1000;

    explicit SteadyScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        catchUp_.setSingleShot(true);
        catchUp_.setInterval(FollowingRedrawMs);
        connect(&catchUp_, &QTimer::timeout, this, [this] { updateChanged(); });
    }

    // Changes made while following are drawn together, once a second.
    void setFollowing(bool following) { following_ = following; }

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change); // all of it
            return;
        }
        if (following_ && !isSliderDown()) {
            if (!catchUp_.isActive())
                catchUp_.start();
            return;
        }
        updateChanged();
    }
    // Shown or resized, it is drawn whole as it is now.
    void showEvent(QShowEvent* event) override {
        shown_ = look();
        QScrollBar::showEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollBar::resizeEvent(event);
        shown_ = look();
    }

private:
    static constexpr int Margin = 2; // what a style draws around the slider's own rectangle

    // What differs from what it was last asked to show: the slider's old and new places, and an
    // arrow that turns on or off at either end. (Not what its paint event drew last: a picture taken
    // of the scroll bar (QWidget::grab) paints it too, without the window's showing it.)
    void updateChanged() {
        const Look now = look();
        QRegion changed;
        if (now.slider != shown_.slider)
            changed += shown_.slider.united(now.slider).adjusted(-Margin, -Margin, Margin, Margin);
        if (now.atMinimum != shown_.atMinimum)
            changed += part(QStyle::SC_ScrollBarSubLine);
        if (now.atMaximum != shown_.atMaximum)
            changed += part(QStyle::SC_ScrollBarAddLine);
        shown_ = now;
        if (!changed.isEmpty())
            update(changed);
    }

    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
    };
    QRect part(QStyle::SubControl which) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, which, this);
    }
    Look look() const {
        return {part(QStyle::SC_ScrollBarSlider), value() == minimum(), value() == maximum()};
    }

    Look shown_; // what it was last asked to show
    bool following_ = false;
    QTimer catchUp_;
};

// Draws a plain text cell as the styled delegate does (left, centred, elided on the right when it
// does not fit, on the highlight when selected) and the table's grid line below and right of it,
// from kept pictures of the cells' texts. Most of a row's texts come again and again (the
// direction, whom a frame is for, a poll and its bytes), so most cells are drawn by copying
// pixels: no text is shaped and no glyph is blended.
class TrafficListView::TextPictureDelegate : public QAbstractItemDelegate {
public:
    // The pictures kept, the least recently drawn going first: several screenfuls of cells.
    static constexpr int KeptKiB = 4096;

    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                   : QPalette::Inactive;
        // The grid, as the table view draws it: the cell's last column and row of pixels.
        const QRect cell = option.rect.adjusted(0, 0, -1, -1);
        const QColor grid = QColor::fromRgba(
            static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
        painter->fillRect(option.rect.right(), option.rect.top(), 1, option.rect.height(), grid);
        painter->fillRect(option.rect.left(), option.rect.bottom(), option.rect.width() - 1, 1, grid);

        const QColor paper = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        if (selected)
            painter->fillRect(cell, paper);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = cell.adjusted(margin, 0, -margin, 0);
        if (room.width() > 0 && room.height() > 0) {
            const QColor ink =
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
            const QString text = index.data().toString();
            const qreal ratio = painter->device()->devicePixelRatio();
            // Figures (a row's time, new on every row) are set plain. Their head, up to the last
            // character that is no digit (a time's hours, minutes and seconds, the same on every
            // row of that second), is copied from a kept picture; the digits after it are drawn
            // where they stand, over it, on the paper the view or the selection laid: a picture of
            // them would hardly ever be copied again, and making one (a pixmap, a painter on it,
            // fresh memory) cost more than drawing them.
            const qsizetype head = headLength(text);
            const std::optional<PlainGlyphs::Set> plain = plainGlyphs(option.font).set(text, head);
            if (plain && qRound(plain->width) <= room.width()) {
                if (head > 0)
                    painter->drawPixmap(room.topLeft(),
                                        picture({text.left(head), ink.rgba(), paper.rgba(), room.size()},
                                                option.font, ratio));
                if (head < text.size()) {
                    const QPen pen = painter->pen();
                    painter->setPen(ink);
                    painter->drawGlyphRun(
                        QPointF(room.left(), room.top() + centredBaseline(room.height(), option.font)),
                        plain->run);
                    painter->setPen(pen);
                }
            } else {
                painter->drawPixmap(room.topLeft(), picture({text, ink.rgba(), paper.rgba(), room.size()},
                                                            option.font, ratio));
            }
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = cell;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = paper;
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.fontMetrics.horizontalAdvance(index.data().toString()) + 8,
                option.fontMetrics.height() + 1};
    }

    int keptKiB() const { return static_cast<int>(pictures_.totalCost()); }

private:
    // How much of a text goes into a kept picture when its figures are set plain: up to and with
    // its last character that is no digit.
    static qsizetype headLength(const QString& text) {
        for (qsizetype i = text.size(); i > 0; --i)
            if (!text[i - 1].isDigit())
                return i;
        return 0;
    }

    const QPixmap& picture(const Sprite& key, const QFont& font, qreal ratio) const {
        if (const QPixmap* kept = pictures_.object(key))
            return *kept;
        const QFontMetrics metrics(font);
        const qreal baseline = centredBaseline(key.room.height(), font);
        // A text of figures is set plain. Any other is shaped once: the width it takes tells whether
        // it fits, and the same glyphs are drawn, where the painter's drawText would shape it again.
        const std::optional<PlainGlyphs::Set> plain = plainGlyphs(font).set(key.text);
        QTextLayout layout(key.text, font); // laid out only when not set plain
        QTextLine line;
        if (!plain) {
            layout.beginLayout();
            line = layout.createLine();
            layout.endLayout();
        }
        // As QFontMetrics::horizontalAdvance.
        const int advance = qRound(plain ? plain->width : line.horizontalAdvance());
        const bool fits = advance <= key.room.width();
        const QString elided =
            fits ? QString() : metrics.elidedText(key.text, Qt::ElideRight, key.room.width());
        // A glyph may reach a pixel or two past its advance.
        const int width =
            std::min(key.room.width(), (fits ? advance : metrics.horizontalAdvance(elided)) + 2);
        auto* drawn = new QPixmap(QSize(width, key.room.height()) * ratio);
        drawn->setDevicePixelRatio(ratio);
        drawn->fill(QColor::fromRgba(key.paper));
        QPainter painter(drawn);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(key.ink));
        if (fits && plain)
            painter.drawGlyphRun(QPointF(0, baseline), plain->run);
        else if (fits)
            line.draw(&painter, QPointF(0, baseline - line.ascent()));
        else
            painter.drawText(QPointF(0, baseline), elided);
        painter.end();
        const qint64 bytes = qint64(drawn->width()) * drawn->height() * drawn->depth() / 8;
        pictures_.insert(key, drawn, std::max<qint64>(1, bytes / 1024));
        return *drawn;
    }

    // The plain setting for the font the cells are drawn in, made again when it changes.
    const PlainGlyphs& plainGlyphs(const QFont& font) const {
        if (!plain_ || plainFont_ != font) {
            plain_.emplace(font);
            plainFont_ = font;
        }
        return *plain_;
    }

    mutable QCache<Sprite, QPixmap> pictures_{KeptKiB};
    mutable std::optional<PlainGlyphs> plain_;
    mutable QFont plainFont_;
};

TrafficListView::TrafficListView(QWidget* parent)
    : QTableView(parent), delegate_(new TextPictureDelegate(this)) {
    setItemDelegate(delegate_);
    setShowGrid(false); // each cell draws its own part of the grid
    setVerticalScrollBar(scrollBar_ = new SteadyScrollBar(this));
    // By pixels: scrolled by whole rows, a list at its end would show its last row's bottom edge at
    // the view's bottom edge only after a layout that redraws every row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TrafficListView::followEnd() {
    // As scrollToBottom, less its second pass over the geometries: the layout has just made one.
    scrollBar_->setFollowing(true);
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    scrollBar_->setFollowing(false);
}

int TrafficListView::keptKiB() const {
    return delegate_->keptKiB();
}

void TrafficListView::setModel(QAbstractItemModel* model) {
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTableView::setModel(model);
    relayAll_ = true;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (last != this->model()->rowCount() - 1)
            relayAll_ = true;
        else if (appendedFrom_ < 0)
            appendedFrom_ = first;
    });
    const auto all = [this] { relayAll_ = true; };
    connect(model, &QAbstractItemModel::rowsRemoved, this, all);
    connect(model, &QAbstractItemModel::rowsMoved, this, all);
    connect(model, &QAbstractItemModel::modelReset, this, all);
    connect(model, &QAbstractItemModel::layoutChanged, this, all);
    connect(model, &QAbstractItemModel::columnsInserted, this, all);
    connect(model, &QAbstractItemModel::columnsRemoved, this, all);
    connect(model, &QAbstractItemModel::columnsMoved, this, all);
}

void TrafficListView::doItemsLayout() {
    const int from = appendedFrom_;
    const bool all = relayAll_ || from < 0;
    appendedFrom_ = -1;
    relayAll_ = false;
    if (all) {
        QTableView::doItemsLayout();
        return;
    }
    // As the table view lays itself out, less the redraw of the rows already there.
    updateGeometries();
    const int first = std::max(0, rowViewportPosition(from));
    if (first < viewport()->height())
        viewport()->update(0, first, viewport()->width(), viewport()->height() - first);
}

} // namespace monitor
