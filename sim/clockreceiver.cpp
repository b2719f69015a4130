/*
 * Rebuilds frames from single bytes in buffer_, which always begins with a start byte when not
 * empty. feed() drops bytes outside any frame and appends the rest; takeNext() cuts out at most
 * one complete frame per call.
 */
#include "sim/clockreceiver.h"

#include "bus/frame.h"

namespace sim {

std::optional<LineFrame> ClockReceiver::feed(char byte) {
    if (buffer_.isEmpty() && static_cast<quint8>(byte) != bus::StartByte)
        return std::nullopt; // junk between frames
    buffer_.append(byte);
    return takeNext();
}

std::optional<LineFrame> ClockReceiver::takeNext() {
    for (;;) {
        // Hunt: drop everything ahead of the first start byte.
        const qsizetype start = buffer_.indexOf(static_cast<char>(bus::StartByte));
        if (start < 0) {
            buffer_.clear();
            return std::nullopt;
        }
        buffer_.remove(0, start);

        // The start byte, address and length are needed before the frame size is known.
        if (buffer_.size() < 3)
            return std::nullopt;
        const int length = static_cast<quint8>(buffer_.at(2));
        // A length no frame can have means this start byte begins no frame, so it is dropped and
        // the hunt goes on.
        if (length > MaxClockPayload) {
            buffer_.remove(0, 1);
            continue;
        }
        const int frameSize = bus::frameSize(length);
        if (buffer_.size() < frameSize)
            return std::nullopt;

        LineFrame frame;
        frame.bytes = buffer_.left(frameSize);
        frame.address = static_cast<quint8>(frame.bytes.at(1));
        frame.payload = frame.bytes.mid(3, length);
        if (bus::checksum(frame.bytes.left(frameSize - 1)) == static_cast<quint8>(frame.bytes.back())) {
            buffer_.remove(0, frameSize);
        } else {
            frame.kind = LineFrame::BadChecksum;
            // Only the start byte is dropped, so a real frame inside the refused bytes can still
            // be found.
            buffer_.remove(0, 1);
        }
        return frame;
    }
}

} // namespace sim
