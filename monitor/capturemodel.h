#pragma once

#include "monitor/buscapture.h"
#include "monitor/rowtext.h"

#include <QAbstractTableModel>
#include <deque>

// Which captured rows the bus monitor's list shows.
namespace monitor {

struct CaptureFilter {
    enum Direction { BothWays, SentOnly, ReceivedOnly };
    int clock = 0; // 0: every row; 1..ClockCount: that clock's frames and the frames to all clocks
    Direction direction = BothWays;
    bool hidePolls = false; // hide the settings polls and the replies to them

    bool shows(const CaptureRow& row) const;
};

// The rows of a capture that pass a filter, for a table view, in the columns of CaptureColumns.
// It takes in the capture's new rows only when told to (refresh), in one batch, so the view is
// redrawn a few times a second however busy the line. Paused, it holds the rows captured up to the
// pause while the capture goes on: a filter chosen meanwhile applies to those rows only, and rows
// the capture drops meanwhile to keep its bound stay held until the pause ends.
class CaptureModel : public QAbstractTableModel {
public:
    explicit CaptureModel(const BusCapture& capture, QObject* parent = nullptr);

    // Drops the rows the capture has dropped and takes in the rows it has added since.
    void refresh();
    void setFilter(const CaptureFilter& filter);
    const CaptureFilter& filter() const { return filter_; }
    // Pausing first takes in every row captured so far; resuming lets refresh take in what came
    // since.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    const CaptureRow& row(int index) const { return shown_.at(static_cast<size_t>(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void dropForgotten();
    void takeNew();

    // The texts of the row last asked for: a view asks for each column of a row in turn.
    const RowText& textOf(const CaptureRow& row) const;

    const BusCapture& capture_;
    mutable qint64 textSerial_ = -1;
    mutable RowText text_;
    CaptureFilter filter_;
    bool paused_ = false;
    std::deque<CaptureRow> held_;  // while paused: the capture's rows at the pause
    std::deque<CaptureRow> shown_; // copies share their bytes with the capture's rows
    qint64 seenUpTo_ = 0;          // serial after the last capture row looked at
};

} // namespace monitor
