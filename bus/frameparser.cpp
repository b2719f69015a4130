#include "bus/frameparser.h"

#include "bus/frame.h"

namespace bus {

std::optional<ReceivedFrame> FrameParser::feed(const QByteArray& bytes) {
    rxBuffer_.append(bytes);
    return ParseRxBuffer();
}

std::optional<ReceivedFrame> FrameParser::ParseRxBuffer() {
    const int n = static_cast<int>(rxBuffer_.size());
    auto at = [this](int pos) { return static_cast<quint8>(rxBuffer_.at(pos - 1)); };

    if (!startFound_) {
        const int index = static_cast<int>(rxBuffer_.indexOf(static_cast<char>(StartByte)));
        if (index < 0) {
            rxBuffer_.clear();
            return std::nullopt;
        }
        startPos_ = index + 1;
        startFound_ = true;
    }

    const int s = startPos_;
    if (n - s < 2)
        return std::nullopt; // address or length byte still on its way

    const int length = at(s + 2);
    if (length > MaxReceivedPayload) {
        rxBuffer_.clear();
        startFound_ = false;
        return std::nullopt;
    }

    const int e = s + 3 + length;
    if (n < e)
        return std::nullopt;

    std::optional<ReceivedFrame> accepted;
    if (checksum(rxBuffer_.mid(s - 1, e - s)) == at(e))
        accepted = ReceivedFrame{at(s + 1), rxBuffer_.mid(s + 2, length)};

    rxBuffer_.clear();
    startPos_ = 0;
    startFound_ = false;
    return accepted;
}

} // namespace bus
