/*
 * Draws every fault from the one seeded generator, so the same seed and traffic give the same
 * faults. Acknowledgement drops come first from a per-counter table built at construction, then
 * from a running total. A share of 0 never consumes a draw.
 */
#include "sim/faults.h"

#include "bus/frame.h"

namespace sim {

Faults::Faults(const FaultOptions& options, quint64 seed) : options_(options), random_(seed) {
    // Each mention of a counter adds one drop: dropAck 5,5,9 gives {5: 2, 9: 1}.
    for (int counter : options.dropAck)
        ++acksToDrop_[counter];
}

bool Faults::chance(double share) {
    // The share is tested first, so a fault that is off draws nothing and leaves the sequence of
    // the other draws as it was.
    return share > 0 && random_.generateDouble() < share;
}

bool Faults::dropReply() {
    return chance(options_.dropReplies);
}

QByteArray Faults::junkBytes(bool withStart) {
    const int count = 1 + static_cast<int>(random_.bounded(4));
    QByteArray junk;
    for (int k = 0; k < count; ++k) {
        char byte = static_cast<char>(random_.bounded(256));
        if (static_cast<quint8>(byte) == bus::StartByte)
            byte = 0x00;
        junk.append(byte);
    }
    if (withStart)
        junk[random_.bounded(count)] = static_cast<char>(bus::StartByte);
    return junk;
}

QByteArray Faults::spoil(QByteArray frame) {
    if (chance(options_.corrupt))
        frame.back() = static_cast<char>(frame.back() + 1 + random_.bounded(255));
    // Junk holding a start byte is drawn first; plain junk is tried only when that draw fails, so
    // a reply gets at most one batch.
    if (chance(options_.junkWithStart))
        frame.prepend(junkBytes(true));
    else if (chance(options_.junk))
        frame.prepend(junkBytes(false));
    return frame;
}

int Faults::replyLagBytes(int replyBytes) {
    return static_cast<int>(random_.bounded(2 * replyBytes + 1));
}

bool Faults::dropAck(int counter) {
    auto it = acksToDrop_.find(counter);
    // A counter's own drops are spent before the total, and they do not count towards
    // dropAcksTotal.
    if (it != acksToDrop_.end() && it.value() > 0) {
        --it.value();
        return true;
    }
    if (acksDropped_ < options_.dropAcksTotal) {
        ++acksDropped_;
        return true;
    }
    return false;
}

} // namespace sim
