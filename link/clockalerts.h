#pragma once

#include "bus/status.h"
#include "link/consolestate.h"

#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <functional>

// What the operator is warned of, per clock taking part in the polling: each alert is raised once
// when its condition begins and cleared once when it ends, with a margin between the two so that a
// value at the edge does not raise and clear it over and over. Plain code over plain values with
// a clock of its own (a test gives its own); the main window tells it what happens on the bus and
// shows what it decides.
enum class AlertKind {
    NoReply,     // no status reply for noReplySeconds
    LinkQuality, // too few of the clock's recent frames answered
    LowVoltage,  // the supply at or below lowVoltage100
    RtcOffset,   // in real-time-clock mode, the time shown too far from the PC's
};
constexpr int AlertKindCount = 4;

// The limits, as the "Preferencje" window sets them (defaults here).
struct AlertThresholds {
    int noReplySeconds = 3;
    int linkQualityPercent = 50; // raised below this share of frames answered
    int lowVoltage100 = 1000;    // raised at or below 10,00 V (hundredths of a volt, as the panel shows it)
    int voltageClear100 = 1020;  // cleared above 10,20 V
    int rtcOffsetSeconds = 2;

    bool operator==(const AlertThresholds&) const = default;
};

// The link quality judged is the share of the last LinkWindowFrames frames to the clock that were
// answered, and only once that many have gone to it since it was first polled: the panel's gauge
// starts at 0 and climbs by one per reply, so it reads "below 50 %" for the first fifty replies of
// a clock that answers every frame. A frame counts as answered as the gauge counts it (a reply
// came before the next frame to the clock). Cleared once the share is LinkClearMargin points above
// the limit.
constexpr int LinkWindowFrames = 20;
constexpr int LinkClearMargin = 10;
// "No reply" ends once the clock has answered this many frames in a row.
constexpr int NoReplyClearAnswers = 3;
// A clock in real-time-clock mode shows hours and minutes only, so its time is judged against the
// PC's at minute resolution: the shown hh:mm is within the limit while the PC's time at the reply
// lies within [hh:mm:00 - limit, hh:mm:59.999 + limit]. How far off a clock is shows only as its
// shown minute changes, so the alert ends once every reply for RtcClearSpanMs, a span that holds
// such a change, was within the limit.
constexpr int RtcClearSpanMs = 61'000;

// The judge's time: a monotonic clock in milliseconds, and the PC's local time of day.
struct AlertClock {
    std::function<qint64()> nowMs;
    std::function<QTime()> timeOfDay;
};
AlertClock systemAlertClock();

// An alert raised or cleared.
struct AlertChange {
    enum Reason {
        ConditionBegan, // raised
        ConditionEnded, // cleared: the condition is over
        NotPolled,      // cleared: the clock no longer takes part in the polling
        ModeChanged,    // cleared: the clock left real-time-clock mode
        Disconnected,   // cleared: the console disconnected
        AlertsOff,      // cleared: the operator switched the alerts off
    };
    int clock = 0;
    AlertKind kind = AlertKind::NoReply;
    Reason reason = ConditionBegan;
    QString detail; // what was measured, in the operator's words ("napięcie zasilania 9,50 V")

    bool raised() const { return reason == ConditionBegan; }
};
using AlertChanges = QList<AlertChange>;

// "brak odpowiedzi", "jakość łącza", "niskie napięcie zasilania", "czas zegara niezgodny z czasem komputera"
QString alertName(AlertKind kind);
// The change in the operator's words, without the clock: "brak odpowiedzi od 3,0 s",
// "koniec alarmu: jakość łącza (odpowiedzi na 14 z 20 ostatnich ramek, 70 %)".
QString alertChangeText(const AlertChange& change);

class ClockAlerts {
public:
    explicit ClockAlerts(AlertThresholds thresholds = {}, AlertClock clock = systemAlertClock());

    const AlertThresholds& thresholds() const { return thresholds_; }
    // New limits count from the next reply, frame or tick on.
    void setThresholds(const AlertThresholds& thresholds) { thresholds_ = thresholds; }

    // Once per tick: whether the console polls now (connected, polling not paused by a maintenance
    // window) and which clocks take part. A clock that starts taking part is watched afresh; one
    // that stops has its alerts cleared. While polling is paused nothing is judged, and the wait
    // for a reply starts again when it resumes. Then raises "no reply" where it is due.
    AlertChanges tick(bool polling, const PerClock<bool>& active);
    // A frame went to clock n (addressed to its real-time clock or not).
    AlertChanges frameSent(int clock, bool rtcMode);
    // A status reply from a clock was accepted.
    AlertChanges replyAccepted(const bus::ClockStatus& status);
    // Every alert cleared, nothing watched: the console disconnected, or alerts were switched off.
    AlertChanges clearAll(AlertChange::Reason reason);

    bool isRaised(int clock, AlertKind kind) const;
    int raisedCount() const;
    // The alerts raised for clock n, each in the operator's words as it was raised.
    QStringList raisedTexts(int clock) const;

private:
    struct Watch {
        bool watched = false;
        qint64 lastReplyMs = 0; // or when the watch began
        bool frameOutstanding = false;
        bool answered = false; // a reply came since the last frame
        bool lastFrameRtc = false;
        int answeredRun = 0; // frames answered in a row, the current one included once answered
        std::array<bool, LinkWindowFrames> recent{}; // settled frames, a ring
        int recentCount = 0;
        int recentNext = 0;
        qint64 rtcGoodSinceMs = -1;
        std::array<bool, AlertKindCount> raised{};
        std::array<QString, AlertKindCount> raisedText{};
    };

    void raise(AlertChanges& changes, int clock, AlertKind kind, const QString& detail);
    void clear(AlertChanges& changes, int clock, AlertKind kind, AlertChange::Reason reason,
               const QString& detail = {});
    void startWatching(int clock);
    void judgeLinkQuality(AlertChanges& changes, int clock);
    void judgeRtc(AlertChanges& changes, const bus::ClockStatus& status);

    AlertThresholds thresholds_;
    AlertClock clock_;
    bool polling_ = false;
    PerClock<Watch> watches_{};
};
