#pragma once

#include "bus/frame.h"
#include "bus/messages.h"
#include "link/clockbus.h"
#include "monitor/linkstats.h"

#include <QByteArray>
#include <deque>

// What the bus monitor keeps of the traffic at the console's end of the line: one row per frame
// sent, per frame received and per run of bytes that were no frame, the newest last, and each
// clock's statistics. Bounded: the oldest rows go first once the bound is reached, and no row keeps
// more than the bytes of the longest frame on the bus (a firmware block), so a flood of junk costs
// no more memory than a week of polling.
namespace monitor {

struct CaptureRow {
    enum Kind : quint8 {
        Sent,            // a frame written by the console
        Received,        // a frame the parser accepted
        Acknowledgement, // the lone "!" of a clock loading firmware
        Junk,            // bytes that were no frame: junk, a refused length, a bad checksum, or
        RefusedLength,   // bytes dropped behind a frame in the same receive event
        BadChecksum,
        AfterFrame,
    };
    qint64 serial = 0; // counts every row ever captured, from 0
    qint64 nanos = 0;  // monotonicNanos() when the frame was written or its receive event ran
    Kind kind = Sent;
    quint8 clock = 0;         // the clock a frame is for or from, 0 for none
    bool everyClock = false;  // a frame to all clocks (stopwatch commands, the time of day)
    bool pollTraffic = false; // a settings poll, or a reply to one
    qint32 length = 0;        // bytes on the line
    QByteArray bytes;         // the first KeptBytes of them

    bool isFrame() const { return kind == Sent || kind == Received; }
};

class BusCapture : public ClockBusObserver {
public:
    static constexpr int DefaultRowBound = 100'000;
    // The longest frame on the bus: a firmware block.
    static constexpr int KeptBytes = bus::frameSize(bus::FirmwareBlockPayloadSize);

    explicit BusCapture(int rowBound = DefaultRowBound);

    void sent(const QByteArray& frame, qint64 nanos) override;
    void received(const QByteArray& bytes, qint64 nanos) override;
    void dropped(Dropped why, QByteArrayView bytes) override;
    void accepted(QByteArrayView frame) override;

    const std::deque<CaptureRow>& rows() const { return rows_; }
    // Serial of the oldest row kept, and one past the newest.
    qint64 firstSerial() const { return nextSerial_ - static_cast<qint64>(rows_.size()); }
    qint64 endSerial() const { return nextSerial_; }
    // Rows dropped to keep the bound.
    qint64 droppedRows() const { return firstSerial(); }
    int rowBound() const { return rowBound_; }

    LinkStats& stats() { return stats_; }
    const LinkStats& stats() const { return stats_; }

    // Milliseconds since the epoch, on the PC's clock, of a monotonic moment.
    qint64 wallMsecs(qint64 nanos) const;

private:
    CaptureRow& add(CaptureRow::Kind kind, qint64 nanos, QByteArrayView bytes);
    void countDropped(Dropped why, qint64 bytes);

    int rowBound_;
    std::deque<CaptureRow> rows_;
    qint64 nextSerial_ = 0;
    LinkStats stats_;
    qint64 wallAtStart_;
    qint64 nanosAtStart_;
    qint64 eventNanos_ = 0;             // the receive event whose bytes the parser is judging
    bool loading_ = false;              // the last frame sent began or went on loading firmware
    bool acknowledgementShown_ = false; // this event's lone "!" has its row already
    PerClock<bool> lastWasPoll_{};      // the last frame to each clock was a settings poll
};

} // namespace monitor
