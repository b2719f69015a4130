#pragma once

#include <QByteArray>
#include <optional>

namespace bus {

struct ReceivedFrame {
    quint8 address = 0;
    QByteArray payload;
};

// Finds one complete frame with a valid checksum in the received bytes.
//
// It hunts for the start byte; once found, it collects until the checksum byte has arrived
// and then resolves the frame, accepted or not, dropping everything it holds with it. So at
// most one frame is taken per receive event, a second frame arriving in the same event is
// lost, and while a frame is being collected a later 0x5A is plain data. The clocks rely on
// the console answering this way: they speak only when spoken to, one reply at a time.
//
// Positions are kept as ints, so a receive event of any size is handled without overflow:
// the buffer never outlives the frame it holds, which is resolved at most 14 bytes after its
// start byte, so it holds at most one event's bytes plus those 14.
class FrameParser {
public:
    // Appends one receive event's bytes and resolves at most one frame.
    std::optional<ReceivedFrame> feed(const QByteArray& bytes);

    const QByteArray& RxBuffer() const { return rxBuffer_; }
    bool StartFound() const { return startFound_; }
    int StartPos() const { return startPos_; }

private:
    std::optional<ReceivedFrame> ParseRxBuffer();

    QByteArray rxBuffer_;
    bool startFound_ = false;
    int startPos_ = 0; // counted from 1, as the bytes are numbered on the line
};

} // namespace bus
