#pragma once

#include "bus/status.h"
#include "link/clockbus.h"
#include "link/consolestate.h"
#include "link/timing.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

// The pre-event check ("Sprawdź zegary"): every clock address 1..ClockCount is polled through the
// console's own ticks, and what each clock answers is gathered per address. The clocks in the
// rotation are polled by the rotation as always, until each has had CheckPollsPerActiveClock
// frames; each clock outside it gets one check poll (CheckPollRequest), which takes a rotation step.
// No other frame is added. Plain code: the window (clockcheckwindow.h) shows what it gathers.

// Frames each clock in the rotation gets during a check: enough for a median reply time.
constexpr int CheckPollsPerActiveClock = 3;
// The check is complete once a frame has followed its last poll: a tick takes in what has come
// before it sends, so the reply to that poll, if any, has been taken in by then. Where no frame
// follows (polling stopped, an empty rotation step), this long after its last poll.
constexpr int CheckLastReplyWaitMs = 3 * PollPeriodMs;
// A check still short of its polls after this long ends unfinished (polling paused, say, by a
// maintenance window opened meanwhile). Four clocks take about 1.3 s.
constexpr int CheckLongestMs = 10000;
// A clock showing its real-time clock within this many seconds of the PC's time agrees with it.
constexpr int RtcToleranceSeconds = 2;

// What one clock did during a check.
struct ClockCheckResult {
    int clock = 0;
    QString name;
    bool active = false; // in the rotation when the check began
    int polls = 0;       // frames to the clock during the check, up to the one that completed it
    int replies = 0;     // status replies from it, at most one per frame
    // Each reply's time, from the writing start of the frame it answered to the receive event that
    // carried it; a reply that came after a later frame had gone out has none.
    QList<qint64> replyNanos;
    std::optional<bus::ClockStatus> status; // its last reply
    // Its last reply answered a frame to its real-time-clock address: the display's hours and
    // minutes (the reply's minutes and seconds fields), and the PC's time as it came.
    struct RtcReading {
        int hours = 0;
        int minutes = 0;
        QTime pcTime;
    };
    std::optional<RtcReading> rtc;

    // The median of the reply times (the lower middle of an even count); none without a time.
    std::optional<qint64> medianReplyNanos() const;
};

// How a check ended.
enum class CheckEnd {
    Complete,     // every clock had its polls
    Disconnected, // the console was disconnected (STOP, a lost line)
    TooLong,      // CheckLongestMs passed first
};

// One check, from its start until the window ends it. It listens to the clock bus
// (ClockExchangeListener) while it runs.
class ClockCheck : public ClockExchangeListener {
public:
    struct Clock {
        bool active = false; // the panel's "Aktywny"
        QString name;
    };

    // Begins the check at `now` (monotonicNanos): asks for one check poll of each clock not active.
    // `timeOfDay` reads the PC's clock.
    ClockCheck(ConsoleState& state, const PerClock<Clock>& clocks, qint64 now,
               std::function<QTime()> timeOfDay = &QTime::currentTime);
    // Drops the check polls not yet sent: an ended check sends nothing more.
    ~ClockCheck() override;

    void frameWritten(quint8 address, qint64 began) override;
    void frameAccepted(quint8 addressByte, const QByteArray& payload, qint64 received) override;

    // Every clock has had its polls (one for a clock outside the rotation), and the last of those
    // has had its reply's time (CheckLastReplyWaitMs).
    bool isComplete(qint64 now) const;
    // The check has run for CheckLongestMs.
    bool isTooLong(qint64 now) const;
    // Ends the check: check polls not sent yet are dropped.
    void end();

    const PerClock<ClockCheckResult>& results() const { return results_; }

private:
    bool allPolled() const;

    ConsoleState& state_;
    std::function<QTime()> timeOfDay_;
    qint64 started_;
    PerClock<ClockCheckResult> results_;
    PerClock<bool> awaitingReply_{}; // a frame of the check to the clock not answered yet
    quint8 lastAddress_ = 0;         // the line's last frame
    qint64 lastBegan_ = 0;
    std::optional<qint64> allPolledAt_; // the writing start of the frame that completed the polls
    bool followed_ = false;             // a frame has been written after that one
};

// How far a real-time clock that shows `hours`:`minutes` is at least from the PC's time `pc`, in
// whole seconds: positive ahead, negative behind, 0 when the shown minute may hold a time within
// RtcToleranceSeconds of the PC's. The display shows no seconds, so the clock's time lies
// somewhere in the shown minute; around midnight the nearer way counts. None for a reading that
// is no time of day.
std::optional<int> rtcLeastOffsetSeconds(int hours, int minutes, const QTime& pc);

// The report's columns, and one row per clock, as the window shows them and "Kopiuj" copies them.
enum ClockCheckColumn {
    ClockColumn,
    NameColumn,
    ActiveColumn,
    StateColumn,
    RepliesColumn,
    VoltageColumn,
    ReplyTimeColumn,
    RtcColumn
};
QStringList clockCheckColumns();
QStringList clockCheckRow(const ClockCheckResult& result);
// The report's heading: when it ran, what it did and how it ended.
QString clockCheckHeading(const QDateTime& when, CheckEnd end);
// The whole report as plain text: the heading, then the columns and a line per clock,
// tab-separated.
QString clockCheckText(const QString& heading, const PerClock<ClockCheckResult>& results);
