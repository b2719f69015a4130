#pragma once

#include <QTableView>

// The bus monitor's list: a table view drawn for a list that grows at its end a few rows at a time,
// several times a second, while the console polls.
//
// A table view lays itself out again whenever rows come and then redraws every row it shows, and a
// cell's text is shaped anew (HarfBuzz) each time it is drawn: that redraw, not the capture, was
// what the monitor cost. This view redraws only the rows that came (the rows above them are moved
// up on screen as they are), and draws each cell's text from a layout made once for that text
// (QStaticText) and kept while it is drawn again and again. Anything else that changes the rows (a
// filter, rows let go at the top) redraws the whole list as any table view does.
namespace monitor {

class TrafficListView : public QTableView {
    Q_OBJECT
public:
    explicit TrafficListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

    // The memory the kept pictures of the cells' texts take, in KiB.
    int keptKiB() const;

private:
    void rowsCame(int first, int last);
    void everythingChanged() { relayAll_ = true; }

    class ShapedTextDelegate;
    ShapedTextDelegate* delegate_; // a child of the view
    int appendedFrom_ = -1;        // the first row appended at the end since the last layout
    bool relayAll_ = true;         // since the last layout, rows changed other than at the end
};

} // namespace monitor
