#pragma once

#include <QByteArray>

// A clock's firmware loader: takes 64-byte blocks in counter order. A block sent again with the
// counter of the block before (its acknowledgement was lost) is acknowledged again but stored once.
namespace sim {

class FirmwareLoader {
public:
    enum class Block { Stored, Repeated, Refused };

    // Entering the loader starts a new image, also when the loader was already running.
    void enter();
    // A block's payload: the counter, then 64 image bytes. Refused: not acknowledged at all.
    Block block(const QByteArray& payload);
    // The image is complete: gives it, every block as received (filler included), and leaves.
    QByteArray finish();

    bool active() const { return active_; }
    int blocksStored() const { return blocks_; }

private:
    bool active_ = false;
    int blocks_ = 0;
    QByteArray image_;
};

} // namespace sim
