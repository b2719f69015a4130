/*
 * Counts each clock's traffic and keeps a rolling minute of settled waits. frameSent opens a wait,
 * and first settles any wait still open as unanswered. replyAccepted settles an open wait as
 * answered, together with its latency. settle also drops entries older than a minute. clock()
 * copies the counters and works out the answered share and the median and worst latency from the
 * entries that are still within a minute of `now`.
 */
#include "monitor/linkstats.h"

#include <algorithm>
#include <vector>

namespace monitor {

namespace {
double milliseconds(qint64 nanos) {
    return static_cast<double>(nanos) / 1e6;
}
} // namespace

void LinkStats::settle(PerClockCounts& counts, bool answered, qint64 now) {
    // Precondition: a wait is open; both callers check waitingSince first.
    const qint64 sentAt = *counts.waitingSince;
    counts.lastMinute.push_back({sentAt, answered, now - sentAt});
    counts.waitingSince.reset();
    // The window never holds more than a minute of frames, however long nobody looks.
    while (!counts.lastMinute.empty() && counts.lastMinute.front().sentAt < now - WindowNanos)
        counts.lastMinute.pop_front();
}

void LinkStats::frameSent(int clock, qint64 nanos) {
    PerClockCounts& counts = clocks_[clock];
    // A new frame while a wait is still open means the previous frame went unanswered; it is
    // settled at this frame's time.
    if (counts.waitingSince) {
        ++counts.unanswered;
        settle(counts, false, nanos);
    }
    ++counts.sent;
    counts.waitingSince = nanos;
}

void LinkStats::replyAccepted(int clock, qint64 nanos) {
    PerClockCounts& counts = clocks_[clock];
    ++counts.replies;
    // A reply with no open wait, such as a second reply, is counted but adds no latency.
    if (counts.waitingSince)
        settle(counts, true, nanos);
}

ClockFigures LinkStats::clock(int clock, qint64 now) const {
    const PerClockCounts& counts = clocks_[clock];
    ClockFigures figures;
    figures.sent = counts.sent;
    figures.replies = counts.replies;
    figures.unanswered = counts.unanswered;
    figures.waiting = counts.waitingSince.has_value();
    int settled = 0;
    std::vector<double> latencies;
    for (const Settled& frame : counts.lastMinute) {
        // The window is trimmed only in settle, so entries may have aged past the minute since
        // then.
        if (frame.sentAt < now - WindowNanos)
            continue;
        ++settled;
        if (frame.answered)
            latencies.push_back(milliseconds(frame.latency));
    }
    if (settled == 0)
        return figures;
    // Integer percentage, truncated: 2 answered of 3 gives 66.
    figures.answeredPercent = static_cast<int>(100 * latencies.size() / settled);
    if (latencies.empty())
        return figures;
    std::sort(latencies.begin(), latencies.end());
    // With an even count the lower middle value is taken: for 4 latencies, index 1.
    figures.latencyMedianMs = latencies[(latencies.size() - 1) / 2];
    figures.latencyWorstMs = latencies.back();
    return figures;
}

void LinkStats::reset() {
    clocks_ = {};
    line_ = {};
}

} // namespace monitor
