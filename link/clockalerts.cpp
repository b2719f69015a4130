/*
 * Tracks four alert kinds per clock and turns polling events into begin and end changes. tick()
 * runs periodically with the polling state and the active clocks; frameSent() and replyAccepted()
 * feed each clock's answer history. raise() and clear() append a change only when a raised flag
 * flips, so each alert is reported once per edge. Time comes from the injected AlertClock.
 * clearAll() ends everything and treats polling as stopped.
 */
#include "link/clockalerts.h"

#include "bus/clocks.h"

#include <algorithm>

namespace {
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
constexpr qint64 MinuteMs = 60 * 1000;

// Seconds with one decimal and a comma, as the console writes numbers: 3.04 → "3,0".
QString secondsText(qint64 ms) {
    return QString::number(double(ms) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// How far the PC's time `pc` lies outside the minute a clock shows (`shown`, hh:mm), in ms: 0
// within hh:mm:00.000..hh:mm:59.999, else the distance to the nearer end, across midnight too.
qint64 minuteOffsetMs(QTime shown, QTime pc) {
    // Adding DayMs keeps the remainder non-negative. With shown 23:59 and pc 00:00:30: 30000 −
    // 86340000 + 86400000 = 90000, which is past the minute.
    const qint64 intoMinute =
        (qint64(pc.msecsSinceStartOfDay()) - shown.msecsSinceStartOfDay() + DayMs) % DayMs;
    if (intoMinute < MinuteMs)
        return 0;
    // Late is measured from the minute's last millisecond, so 90000 gives 30001. Early is the
    // distance forward to the shown minute's start, so pc one second before it gives 1000.
    const qint64 late = intoMinute - (MinuteMs - 1);
    const qint64 early = DayMs - intoMinute;
    return std::min(late, early);
}
} // namespace

AlertClock systemAlertClock() {
    // Monotonic milliseconds measure intervals, and the wall clock gives the time of day to
    // compare with the clocks.
    return {[] { return monotonicNanos() / 1'000'000; }, [] { return QTime::currentTime(); }};
}

QString alertName(AlertKind kind) {
    switch (kind) {
    case AlertKind::NoReply:
        return QStringLiteral("brak odpowiedzi");
    case AlertKind::LinkQuality:
        return QStringLiteral("słaba jakość łącza");
    case AlertKind::LowVoltage:
        return QStringLiteral("niskie napięcie zasilania");
    case AlertKind::RtcOffset:
        return QStringLiteral("czas zegara różny od czasu komputera");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString alertChangeText(const AlertChange& change) {
    const QString name = alertName(change.kind);
    QString why;
    switch (change.reason) {
    case AlertChange::ConditionBegan:
        // A begin reads "name (detail)". Every other reason falls through to "name: …", with a
        // parenthesis only when there is a reason text.
        return change.detail.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, change.detail);
    case AlertChange::ConditionEnded:
        why = change.detail;
        break;
    case AlertChange::NotPolled:
        why = QStringLiteral("zegar nie jest już odpytywany");
        break;
    case AlertChange::ModeChanged:
        why = QStringLiteral("zegar nie pokazuje już czasu rzeczywistego");
        break;
    case AlertChange::Disconnected:
        why = QStringLiteral("rozłączono");
        break;
    case AlertChange::AlertsOff:
        why = QStringLiteral("alarmy wyłączone");
        break;
    }
    return why.isEmpty() ? QStringLiteral("%1: koniec").arg(name)
                         : QStringLiteral("%1: koniec (%2)").arg(name, why);
}

ClockAlerts::ClockAlerts(AlertThresholds thresholds, AlertClock clock)
    : thresholds_(thresholds), clock_(std::move(clock)) {}

void ClockAlerts::raise(AlertChanges& changes, int clock, AlertKind kind, const QString& detail) {
    Watch& w = watches_[clock];
    const int k = static_cast<int>(kind);
    // An alert already raised keeps the text of its first raise, even if the detail has changed
    // since.
    if (w.raised[k])
        return;
    const AlertChange change{clock, kind, AlertChange::ConditionBegan, detail};
    w.raised[k] = true;
    w.raisedText[k] = alertChangeText(change);
    changes.append(change);
}

void ClockAlerts::clear(AlertChanges& changes, int clock, AlertKind kind, AlertChange::Reason reason,
                        const QString& detail) {
    Watch& w = watches_[clock];
    const int k = static_cast<int>(kind);
    // Clearing a kind that was never raised produces no change.
    if (!w.raised[k])
        return;
    w.raised[k] = false;
    w.raisedText[k].clear();
    changes.append({clock, kind, reason, detail});
}

void ClockAlerts::startWatching(int clock) {
    watches_[clock] = Watch{};
    watches_[clock].watched = true;
    // Silence is counted from now, so a newly watched clock gets the full noReplySeconds before
    // NoReply.
    watches_[clock].lastReplyMs = clock_.nowMs();
}

AlertChanges ClockAlerts::tick(bool polling, const PerClock<bool>& active) {
    AlertChanges changes;
    // Pausing keeps the watches and the alerts as they are; the next polling tick sees resumed.
    if (!polling) {
        polling_ = false;
        return changes;
    }
    const bool resumed = !polling_;
    polling_ = true;
    const qint64 now = clock_.nowMs();
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        Watch& w = watches_[clock];
        // A clock no longer polled has its alerts ended with NotPolled and its history forgotten.
        if (!active[clock]) {
            if (w.watched) {
                for (int k = 0; k < AlertKindCount; ++k)
                    clear(changes, clock, static_cast<AlertKind>(k), AlertChange::NotPolled);
                w = Watch{};
            }
            continue;
        }
        if (!w.watched) {
            startWatching(clock);
        } else if (resumed) {
            // After a pause the clock had no frames to answer: its wait starts again, and no frame
            // of the pause counts.
            w.lastReplyMs = now;
            w.frameOutstanding = false;
            w.answered = false;
        }
        const qint64 silentMs = now - w.lastReplyMs;
        // With noReplySeconds 5, a last reply at 1000 and now 6000, silence is 5000, which raises
        // NoReply with "od 5,0 s". Only replyAccepted clears it.
        if (silentMs >= qint64(thresholds_.noReplySeconds) * 1000)
            raise(changes, clock, AlertKind::NoReply, QStringLiteral("od %1 s").arg(secondsText(silentMs)));
    }
    return changes;
}

AlertChanges ClockAlerts::frameSent(int clock, bool rtcMode) {
    AlertChanges changes;
    // Frames sent while paused or to unwatched clocks do not count toward link quality.
    if (!polling_ || !bus::isClockAddress(clock) || !watches_[clock].watched)
        return changes;
    Watch& w = watches_[clock];
    // A frame's outcome is recorded only when the next frame goes out, so an unanswered frame
    // counts once a new one replaces it.
    if (w.frameOutstanding) {
        // A miss resets the run, so NoReply clears only after NoReplyClearAnswers answers in a
        // row.
        if (!w.answered)
            w.answeredRun = 0;
        w.recent[w.recentNext] = w.answered;
        w.recentNext = (w.recentNext + 1) % LinkWindowFrames;
        w.recentCount = std::min(w.recentCount + 1, LinkWindowFrames);
        judgeLinkQuality(changes, clock);
    }
    w.frameOutstanding = true;
    w.answered = false;
    w.lastFrameRtc = rtcMode;
    // A frame outside RTC mode drops the good span and ends any RtcOffset alert with ModeChanged.
    if (!rtcMode) {
        w.rtcGoodSinceMs = -1;
        clear(changes, clock, AlertKind::RtcOffset, AlertChange::ModeChanged);
    }
    return changes;
}

void ClockAlerts::judgeLinkQuality(AlertChanges& changes, int clock) {
    const Watch& w = watches_[clock];
    // No verdict until the window is full.
    if (w.recentCount < LinkWindowFrames)
        return;
    const int answered = int(std::count(w.recent.begin(), w.recent.end(), true));
    // Integer division truncates: in a window of 20 frames, 19 answered give 95.
    const int share = answered * 100 / LinkWindowFrames;
    const QString detail = QStringLiteral("odpowiedzi na %1 z %2 ostatnich ramek, %3 %")
                               .arg(answered)
                               .arg(LinkWindowFrames)
                               .arg(share);
    // Hysteresis: the alert is raised below the threshold and cleared only at threshold plus
    // margin, capped at 100; in between, the state stays.
    if (share < thresholds_.linkQualityPercent)
        raise(changes, clock, AlertKind::LinkQuality, detail);
    else if (share >= std::min(thresholds_.linkQualityPercent + LinkClearMargin, 100))
        clear(changes, clock, AlertKind::LinkQuality, AlertChange::ConditionEnded, detail);
}

AlertChanges ClockAlerts::replyAccepted(const bus::ClockStatus& status) {
    AlertChanges changes;
    const int clock = status.clock;
    if (!polling_ || !bus::isClockAddress(clock) || !watches_[clock].watched)
        return changes;
    Watch& w = watches_[clock];
    w.lastReplyMs = clock_.nowMs();
    // A second reply to the same frame is one answer.
    if (!w.answered) {
        w.answered = true;
        ++w.answeredRun;
    }
    if (w.answeredRun >= NoReplyClearAnswers)
        clear(changes, clock, AlertKind::NoReply, AlertChange::ConditionEnded,
              QStringLiteral("zegar znów odpowiada"));

    const QString voltage = QStringLiteral("napięcie %1").arg(status.voltageText);
    // Voltage also has hysteresis: it is raised at or below lowVoltage100 and cleared only above
    // voltageClear100.
    if (qint64(status.volts100) <= thresholds_.lowVoltage100)
        raise(changes, clock, AlertKind::LowVoltage, voltage);
    else if (qint64(status.volts100) > thresholds_.voltageClear100)
        clear(changes, clock, AlertKind::LowVoltage, AlertChange::ConditionEnded, voltage);

    // The time shown is judged only when the last frame asked for real-time mode.
    if (w.lastFrameRtc)
        judgeRtc(changes, status);
    return changes;
}

void ClockAlerts::judgeRtc(AlertChanges& changes, const bus::ClockStatus& status) {
    Watch& w = watches_[status.clock];
    const qint64 now = clock_.nowMs();
    const QTime pc = clock_.timeOfDay();
    const std::optional<QTime> shown = bus::timeOfDayShown(status);
    const QString pcText = pc.toString(QStringLiteral("HH:mm:ss"));
    if (!shown) {
        w.rtcGoodSinceMs = -1;
        raise(changes, status.clock, AlertKind::RtcOffset,
              QStringLiteral("zegar pokazuje %1, to nie jest godzina; komputer %2")
                  .arg(status.timeText, pcText));
        return;
    }
    const QString detail = QStringLiteral("zegar pokazuje %1, komputer %2")
                               .arg(shown->toString(QStringLiteral("HH:mm")), pcText);
    if (minuteOffsetMs(*shown, pc) > qint64(thresholds_.rtcOffsetSeconds) * 1000) {
        w.rtcGoodSinceMs = -1;
        raise(changes, status.clock, AlertKind::RtcOffset, detail);
        return;
    }
    // Clearing needs replies within bounds for RtcClearSpanMs without a break; each bad reply
    // above resets the span to −1.
    if (w.rtcGoodSinceMs < 0)
        w.rtcGoodSinceMs = now;
    if (now - w.rtcGoodSinceMs >= RtcClearSpanMs)
        clear(changes, status.clock, AlertKind::RtcOffset, AlertChange::ConditionEnded, detail);
}

AlertChanges ClockAlerts::clearAll(AlertChange::Reason reason) {
    AlertChanges changes;
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        for (int k = 0; k < AlertKindCount; ++k)
            clear(changes, clock, static_cast<AlertKind>(k), reason);
        // Watches are reset after their alerts are cleared, so the next polling tick starts
        // watching afresh.
        watches_[clock] = Watch{};
    }
    polling_ = false;
    return changes;
}

bool ClockAlerts::isRaised(int clock, AlertKind kind) const {
    // Addresses outside the clock range are rejected before watches_ is indexed.
    return bus::isClockAddress(clock) && watches_[clock].raised[static_cast<int>(kind)];
}

int ClockAlerts::raisedCount() const {
    int count = 0;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        count += int(std::count(watches_[clock].raised.begin(), watches_[clock].raised.end(), true));
    return count;
}

QStringList ClockAlerts::raisedTexts(int clock) const {
    QStringList texts;
    if (!bus::isClockAddress(clock))
        return texts;
    for (int k = 0; k < AlertKindCount; ++k)
        if (watches_[clock].raised[k])
            texts << watches_[clock].raisedText[k];
    return texts;
}
