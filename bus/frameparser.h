#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace bus {

// Told what the parser made of the bytes it was fed, with no say in it: each run of bytes it
// dropped and why, and each frame it accepted, in the order the bytes came. The bytes are the
// parser's own, valid only during the call.
class FrameParserObserver {
public:
    enum class Dropped {
        Junk,          // bytes ahead of a start byte, or in an event that brought none, while hunting
        RefusedLength, // a start byte whose length byte is above MaxReceivedPayload, and all after it
        BadChecksum,   // a whole frame whose checksum byte does not match its bytes
        AfterFrame,    // what followed a resolved frame in its receive event: it goes with the frame
    };
    virtual ~FrameParserObserver() = default;
    virtual void dropped(Dropped why, QByteArrayView bytes) = 0;
    // The whole frame, start byte to checksum.
    virtual void accepted(QByteArrayView frame) = 0;
};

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

    // Tells `observer` (not owned; nullptr: nobody) of every later verdict.
    void setObserver(FrameParserObserver* observer) { observer_ = observer; }

    const QByteArray& RxBuffer() const { return rxBuffer_; }
    bool StartFound() const { return startFound_; }
    int StartPos() const { return startPos_; }

private:
    std::optional<ReceivedFrame> ParseRxBuffer();
    // The checksum byte at position `e` has come: accepts or refuses the frame from startPos_.
    std::optional<ReceivedFrame> resolve(int e);
    void tell(FrameParserObserver::Dropped why, int from, int count) const;

    QByteArray rxBuffer_;
    bool startFound_ = false;
    int startPos_ = 0; // counted from 1, as the bytes are numbered on the line
    FrameParserObserver* observer_ = nullptr;
};

} // namespace bus
