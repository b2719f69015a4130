#pragma once

#include "bus/line.h"

#include <QList>
#include <QtGlobal>
#include <functional>
#include <limits>

// Time on the simulated line, in nanoseconds of a monotonic clock. The simulator asks an injected
// clock for "now", so the pacing can be driven by a test without sleeping.
namespace sim {

using Nanos = qint64;
using MonotonicClock = std::function<Nanos()>;

constexpr Nanos ByteTime = bus::lineTimeNs(1); // about 0.52 ms

constexpr Nanos fromMs(qint64 ms) {
    return ms * 1'000'000;
}

// One direction of the line. Bytes take one byte time each and never overlap: a burst handed over
// while the line is still busy queues behind what is already on it. With pacing off every byte
// takes no time at all.
class LineDirection {
public:
    explicit LineDirection(bool paced = true) : byteTime_(paced ? ByteTime : 0) {}

    // Bytes read from the console at `now`: the time each of them has completely arrived. The
    // first byte of a burst arrives one byte time after it was read, or after the byte before it.
    QList<Nanos> arrivals(int count, Nanos now);

    // A burst of `count` bytes that may start at `earliest`: the time its last byte has left the
    // line, which is when the simulator hands the whole burst to the console.
    Nanos sendingDone(int count, Nanos earliest);

private:
    Nanos byteTime_;
    Nanos busyUntil_ = std::numeric_limits<Nanos>::min();
};

} // namespace sim
