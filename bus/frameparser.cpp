/*
 * Collects received bytes into one frame at a time. feed appends to rxBuffer_, and ParseRxBuffer
 * hunts for the start byte, waits for the address and length, then for the checksum byte. resolve
 * then judges the checksum, reports to the observer and empties the buffer whatever the verdict,
 * so the next frame is hunted afresh.
 */
#include "bus/frameparser.h"

#include "bus/frame.h"

namespace bus {

std::optional<ReceivedFrame> FrameParser::feed(const QByteArray& bytes) {
    rxBuffer_.append(bytes);
    return ParseRxBuffer();
}

std::optional<ReceivedFrame> FrameParser::ParseRxBuffer() {
    const int n = static_cast<int>(rxBuffer_.size());
    // Positions count from 1: start byte at s, address at s+1, length at s+2, payload from s+3,
    // checksum at s+3+length.
    auto at = [this](int pos) { return static_cast<quint8>(rxBuffer_.at(pos - 1)); };

    if (!startFound_) {
        const int index = static_cast<int>(rxBuffer_.indexOf(static_cast<char>(StartByte)));
        if (index < 0) {
            tell(FrameParserObserver::Dropped::Junk, 0, n);
            rxBuffer_.clear();
            return std::nullopt;
        }
        // Bytes ahead of the start byte are never looked at again: they go when the frame is resolved.
        tell(FrameParserObserver::Dropped::Junk, 0, index);
        startPos_ = index + 1;
        startFound_ = true;
    }

    const int s = startPos_;
    if (n - s < 2)
        return std::nullopt; // address or length byte still on its way

    const int length = at(s + 2);
    if (length > MaxReceivedPayload) {
        tell(FrameParserObserver::Dropped::RefusedLength, s - 1, n - (s - 1));
        rxBuffer_.clear();
        startFound_ = false;
        return std::nullopt;
    }

    // For the buffer AA 5A 02 01 02 5F the start byte is at 2 and the length is 1, so e = 6, and
    // the frame resolves once six bytes are held.
    const int e = s + 3 + length;
    if (n < e)
        return std::nullopt;
    return resolve(e);
}

std::optional<ReceivedFrame> FrameParser::resolve(int e) {
    const int s = startPos_;
    const int length = e - s - 3;
    std::optional<ReceivedFrame> accepted;
    // The sum covers the start byte through the last payload byte and is compared with the
    // checksum byte at position e.
    if (checksum(rxBuffer_.mid(s - 1, e - s)) == static_cast<quint8>(rxBuffer_.at(e - 1)))
        accepted = ReceivedFrame{static_cast<quint8>(rxBuffer_.at(s)), rxBuffer_.mid(s + 2, length)};

    if (observer_) {
        if (accepted)
            observer_->accepted(QByteArrayView(rxBuffer_).sliced(s - 1, e - s + 1));
        else
            tell(FrameParserObserver::Dropped::BadChecksum, s - 1, e - s + 1);
        tell(FrameParserObserver::Dropped::AfterFrame, e, static_cast<int>(rxBuffer_.size()) - e);
    }
    rxBuffer_.clear();
    startPos_ = 0;
    startFound_ = false;
    return accepted;
}

void FrameParser::tell(FrameParserObserver::Dropped why, int from, int count) const {
    if (observer_ && count > 0)
        observer_->dropped(why, QByteArrayView(rxBuffer_).sliced(from, count));
}

} // namespace bus
