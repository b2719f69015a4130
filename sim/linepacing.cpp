/*
 * Both methods push one busyUntil_ mark forward, so single bytes and whole bursts queue behind
 * each other on one direction.
 */
#include "sim/linepacing.h"

#include <algorithm>

namespace sim {

QList<Nanos> LineDirection::arrivals(int count, Nanos now) {
    QList<Nanos> times;
    times.reserve(count);
    for (int k = 0; k < count; ++k) {
        // On an idle line, three bytes read at t arrive at t+1, t+2 and t+3 byte times.
        busyUntil_ = std::max(busyUntil_, now) + byteTime_;
        times.append(busyUntil_);
    }
    return times;
}

Nanos LineDirection::sendingDone(int count, Nanos earliest) {
    busyUntil_ = std::max(busyUntil_, earliest) + byteTime_ * count;
    return busyUntil_;
}

} // namespace sim
