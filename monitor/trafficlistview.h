#pragma once

#include <QTableView>

// The bus monitor's list: a table view drawn for a list that grows at its end a few rows at a time,
// several times a second, while the console polls.
//
// A table view draws each cell's text anew on every redraw: shaped (HarfBuzz) and its glyphs
// blended, which was what the monitor cost, not the capture. This view draws each cell from a
// picture of its text made the first time that text is drawn and kept (least recently drawn let go
// first), so a redraw of the list copies pixels: most of a row's texts come again and again, and a
// new row's own texts are shaped once. Figures (a row's time, new on every row) are not shaped but
// set plain (PlainGlyphs): their head, up to the last character that is no digit (a time's hours,
// minutes and seconds), is copied from a kept picture, and the digits after it are drawn in place.
// Its scroll bar redraws only what changed of it, and while the list follows the line at most once
// a second.
namespace monitor {

class TrafficListView : public QTableView {
    Q_OBJECT
public:
    explicit TrafficListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

    // Lays out what came and shows the list's end.
    void followEnd();

    // The memory the kept pictures of the cells' texts take, in KiB.
    int keptKiB() const;

private:
    class TextPictureDelegate;
    class SteadyScrollBar;
    int appendedFrom_ = -1;         // the first row appended at the end since the last layout
    bool relayAll_ = true;          // since the last layout, rows changed other than at the end
    TextPictureDelegate* delegate_; // a child of the view
    SteadyScrollBar* scrollBar_;    // the vertical one, a child of the view
};

} // namespace monitor
