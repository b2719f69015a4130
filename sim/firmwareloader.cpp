/*
 * Collects a firmware image block by block: enter starts afresh, block appends only the payload
 * whose counter matches the count stored so far, and finish hands the image over and leaves.
 */
#include "sim/firmwareloader.h"

#include "bus/messages.h"

#include <utility>

namespace sim {

void FirmwareLoader::enter() {
    active_ = true;
    blocks_ = 0;
    image_.clear();
}

FirmwareLoader::Block FirmwareLoader::block(const QByteArray& payload) {
    if (!active_ || payload.size() != bus::FirmwareBlockPayloadSize)
        return Block::Refused;
    const quint8 counter = static_cast<quint8>(payload.at(0));
    // Counters wrap at 256, so the 257th block (blocks_ 256) must carry counter 0.
    if (counter == static_cast<quint8>(blocks_)) {
        image_.append(payload.mid(1));
        ++blocks_;
        return Block::Stored;
    }
    // Only the block just before is taken as a repeat, and its bytes are not appended again.
    if (blocks_ > 0 && counter == static_cast<quint8>(blocks_ - 1))
        return Block::Repeated;
    return Block::Refused;
}

QByteArray FirmwareLoader::finish() {
    active_ = false;
    blocks_ = 0;
    return std::exchange(image_, QByteArray());
}

} // namespace sim
