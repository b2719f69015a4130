/*
 * Turns the link's traffic into capture rows and per-clock statistics. The link calls sent() for
 * each frame written, and received() for each receive event's raw bytes. After received(), it
 * calls dropped() and accepted() as its parser judges those same bytes. Those two take the event's
 * time from eventNanos_, so they must follow received() for the same event. Every row goes through
 * add(), which keeps the bound and numbers the rows. sent() notes whether firmware is loading and
 * whether each clock's last frame was a settings poll. received() and accepted() read those notes
 * to tag acknowledgements and replies.
 */
#include "monitor/buscapture.h"

#include "bus/framemeaning.h"
#include "bus/messages.h"
#include "bus/status.h"

#include <QDateTime>

namespace monitor {

namespace {
using M = bus::FrameMeaning;

quint8 byteAt(QByteArrayView bytes, int index) {
    return static_cast<quint8>(bytes.at(index));
}

// Each Dropped reason becomes the row kind of the same name.
CaptureRow::Kind rowKind(BusCapture::Dropped why) {
    switch (why) {
    case BusCapture::Dropped::Junk:
        return CaptureRow::Junk;
    case BusCapture::Dropped::RefusedLength:
        return CaptureRow::RefusedLength;
    case BusCapture::Dropped::BadChecksum:
        return CaptureRow::BadChecksum;
    case BusCapture::Dropped::AfterFrame:
        return CaptureRow::AfterFrame;
    }
    return CaptureRow::Junk; // no other value is ever passed
}
} // namespace

// The wall clock and the monotonic clock are read together once, so wallMsecs can date any later
// monotonic stamp without reading the PC's clock again.
BusCapture::BusCapture(int rowBound)
    : rowBound_(rowBound), wallAtStart_(QDateTime::currentMSecsSinceEpoch()),
      nanosAtStart_(monotonicNanos()) {}

qint64 BusCapture::wallMsecs(qint64 nanos) const {
    // Example: started at wall 1 000 000 ms and 5 000 000 000 ns; a row at 7 500 000 000 ns is
    // dated 1 000 000 + 2 500 = 1 002 500 ms.
    return wallAtStart_ + (nanos - nanosAtStart_) / 1'000'000;
}

CaptureRow& BusCapture::add(CaptureRow::Kind kind, qint64 nanos, QByteArrayView bytes) {
    // Once the deque is full, the oldest row leaves before the new one comes in. Serials keep
    // counting, so firstSerial stays nextSerial_ minus the row count.
    if (static_cast<int>(rows_.size()) >= rowBound_)
        rows_.pop_front();
    // The returned reference stays valid across the caller's filling-in, because emplace_back on a
    // deque does not move existing elements.
    CaptureRow& row = rows_.emplace_back();
    row.serial = nextSerial_++;
    row.nanos = nanos;
    row.kind = kind;
    // length keeps the full size even when bytes are cut: a 5000-byte junk run records 5000 but
    // keeps only KeptBytes.
    row.length = static_cast<qint32>(bytes.size());
    row.bytes = bytes.first(std::min<qsizetype>(bytes.size(), KeptBytes)).toByteArray();
    return row;
}

void BusCapture::sent(const QByteArray& frame, qint64 nanos) {
    CaptureRow& row = add(CaptureRow::Sent, nanos, frame);
    const M meaning =
        bus::decodeFrame(bus::Direction::ToClocks, bus::frameAddress(frame), bus::framePayload(frame));
    const bus::Addressee& to = meaning.addressee;
    // Every sent frame sets this, so any frame that is neither FirmwareEnter nor FirmwareBlock
    // ends the loading state.
    loading_ = std::holds_alternative<M::FirmwareEnter>(meaning.message) ||
               std::holds_alternative<M::FirmwareBlock>(meaning.message);
    row.everyClock = to.kind == bus::Addressee::AllClocks || to.kind == bus::Addressee::Broadcast;
    // Frames to all clocks or broadcast keep clock 0, count in no clock's statistics and leave
    // lastWasPoll_ unchanged.
    if (to.kind != bus::Addressee::Clock)
        return;
    row.clock = static_cast<quint8>(to.clock);
    row.pollTraffic = std::holds_alternative<M::SettingsPoll>(meaning.message);
    // accepted() reads this to tag that clock's next reply as poll traffic.
    lastWasPoll_[to.clock] = row.pollTraffic;
    stats_.frameSent(to.clock, nanos);
}

void BusCapture::received(const QByteArray& bytes, qint64 nanos) {
    // Every row that dropped() or accepted() adds for this event gets this stamp.
    eventNanos_ = nanos;
    acknowledgementShown_ = false;
    // A loading clock acknowledges a block with "!" alone: the console takes a receive event that
    // brings just that byte as the acknowledgement, whatever the parser then makes of it.
    if (loading_ && bytes.size() == 1 && byteAt(bytes, 0) == bus::FirmwareAck) {
        add(CaptureRow::Acknowledgement, nanos, bytes);
        acknowledgementShown_ = true;
    }
}

void BusCapture::dropped(Dropped why, QByteArrayView bytes) {
    // Only a one-byte junk run in an event that already showed its acknowledgement is skipped; a
    // refused length or bad checksum still gets its row.
    if (acknowledgementShown_ && why == Dropped::Junk && bytes.size() == 1)
        return; // the acknowledgement's own byte, which the parser drops while hunting
    add(rowKind(why), eventNanos_, bytes);
    countDropped(why, bytes.size());
}

// Junk and bytes after a frame both count as junk runs with their byte total; refused lengths and
// bad checksums count once each, with no bytes.
void BusCapture::countDropped(Dropped why, qint64 bytes) {
    LineFigures& line = stats_.line();
    switch (why) {
    case Dropped::Junk:
    case Dropped::AfterFrame:
        ++line.junkRuns;
        line.junkBytes += bytes;
        return;
    case Dropped::RefusedLength:
        ++line.refusedLengths;
        return;
    case Dropped::BadChecksum:
        ++line.badChecksums;
        return;
    }
}

void BusCapture::accepted(QByteArrayView frame) {
    // The row is added before decoding, so a frame that decodes as no status still shows, with
    // clock 0 and no statistics.
    CaptureRow& row = add(CaptureRow::Received, eventNanos_, frame);
    const auto status = bus::decodeStatus(bus::frameAddress(frame), bus::framePayload(frame));
    if (!status)
        return;
    row.clock = static_cast<quint8>(status->clock);
    row.pollTraffic = lastWasPoll_[status->clock];
    stats_.replyAccepted(status->clock, eventNanos_);
}

} // namespace monitor
