#pragma once

#include "link/consolestate.h"

#include <QtGlobal>
#include <deque>
#include <optional>

// Each clock's traffic counted as the bus monitor sees it: frames sent to the clock, its replies,
// and the frames it left unanswered, by the console's own rule (a frame is unanswered when the next
// frame to the same clock goes out before a reply came); over the last minute the share answered
// and how long the replies took. Faults that belong to no clock are counted for the line.
// Times are monotonicNanos().
namespace monitor {

struct ClockFigures {
    int sent = 0;
    int replies = 0;
    int unanswered = 0;
    bool waiting = false; // the last frame sent has had no reply yet
    // Over the frames sent in the last minute whose wait is settled; empty when there were none.
    std::optional<int> answeredPercent;
    std::optional<double> latencyMedianMs; // of the replies to those frames
    std::optional<double> latencyWorstMs;
};

struct LineFigures {
    int badChecksums = 0;
    int refusedLengths = 0;
    int junkRuns = 0; // junk, and bytes dropped behind a frame
    qint64 junkBytes = 0;
};

class LinkStats {
public:
    static constexpr qint64 WindowNanos = 60'000'000'000;

    void frameSent(int clock, qint64 nanos);
    void replyAccepted(int clock, qint64 nanos);
    LineFigures& line() { return line_; }
    const LineFigures& line() const { return line_; }

    ClockFigures clock(int clock, qint64 now) const;
    void reset();

private:
    struct Settled {
        qint64 sentAt;
        bool answered;
        qint64 latency;
    };
    struct PerClockCounts {
        int sent = 0;
        int replies = 0;
        int unanswered = 0;
        std::optional<qint64> waitingSince;
        std::deque<Settled> lastMinute;
    };
    void settle(PerClockCounts& counts, bool answered, qint64 now);

    PerClock<PerClockCounts> clocks_{};
    LineFigures line_;
};

} // namespace monitor
