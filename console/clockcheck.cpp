/*
 * Runs the clock check by listening to the bus, and turns what it gathers into a report. The
 * constructor fills each clock's result and asks, through CheckPollRequest, for one poll of each
 * clock outside the rotation. frameWritten counts each clock's polls until all have theirs, and
 * frameAccepted counts, times and reads the replies to those frames. The caller asks isComplete or
 * isTooLong, and end clears the requests still pending. The free functions turn the results into
 * an offset from the PC's time, table cells, a heading and tab-separated text.
 */
#include "console/clockcheck.h"

#include "bus/bcd.h"
#include "bus/framemeaning.h"
#include "link/timing.h"
#include "maintenance/clockprobe.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 NanosPerMs = 1'000'000;
constexpr int SecondsPerDay = 24 * 3600;
} // namespace

std::optional<qint64> ClockCheckResult::medianReplyNanos() const {
    // The :: prefix reaches the free function of that name rather than this member.
    return ::medianReplyNanos(replyNanos);
}

ClockCheck::ClockCheck(ConsoleState& state, const PerClock<Clock>& clocks, qint64 now,
                       std::function<QTime()> timeOfDay)
    : state_(state), timeOfDay_(std::move(timeOfDay)), started_(now) {
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        results_[clock].clock = clock;
        results_[clock].name = clocks[clock].name;
        results_[clock].active = clocks[clock].active;
        // A clock in the rotation gets its frames from the rotation, so only a clock outside it
        // asks for a check poll.
        state_.CheckPollRequest[clock] = clocks[clock].active ? 0 : 1;
    }
}

ClockCheck::~ClockCheck() {
    end();
}

void ClockCheck::end() {
    // Value-initialising the whole array clears every request still pending; the destructor calls
    // this too.
    state_.CheckPollRequest = {};
}

void ClockCheck::frameWritten(quint8 address, qint64 began) {
    lastAddress_ = address;
    lastBegan_ = began;
    // The frame that completes the polls still sees allPolledAt_ unset, so this stays false; only
    // the next frame sets it.
    followed_ = allPolledAt_.has_value();
    const bus::Addressee to = bus::addresseeOf(address);
    // A frame to no clock still becomes the line's last frame, so a reply that arrives after it
    // goes untimed.
    if (to.kind != bus::Addressee::Clock)
        return;
    // Once every clock has had its polls, a frame that follows is not the check's, nor is its reply.
    awaitingReply_[to.clock] = !allPolledAt_;
    if (allPolledAt_)
        return;
    ++results_[to.clock].polls;
    // One clock may go past its count while another catches up, and its extra frames are counted
    // too.
    if (allPolled())
        allPolledAt_ = began;
}

void ClockCheck::frameAccepted(quint8 addressByte, const QByteArray& payload, qint64 received) {
    const auto status = bus::decodeStatus(addressByte, payload);
    // A reply to a frame from before the check, or a second one to the same frame, is not counted.
    if (!status || !awaitingReply_[status->clock])
        return;
    const int clock = status->clock;
    // Cleared so that a second reply to the same frame is dropped.
    awaitingReply_[clock] = false;
    ClockCheckResult& result = results_[clock];
    ++result.replies;
    result.status = *status;
    // Only a reply to the line's last frame is known to answer it: one that came after a later
    // frame went out is counted, but neither timed nor read for its display mode.
    const bus::Addressee answered = bus::addresseeOf(lastAddress_);
    if (answered.kind != bus::Addressee::Clock || answered.clock != clock)
        return;
    // A frame begun at 1 000 000 000 ns and a reply received at 1 012 000 000 ns give 12 000 000
    // ns, which is 12 ms.
    result.replyNanos << received - lastBegan_;
    // A real-time clock's display shows hours and minutes in the reply's minutes and seconds.
    if (answered.realTimeClock)
        result.rtc =
            ClockCheckResult::RtcReading{bus::fromBcd(static_cast<quint8>(payload.at(0))),
                                         bus::fromBcd(static_cast<quint8>(payload.at(1))), timeOfDay_()};
    else
        result.rtc.reset();
}

bool ClockCheck::allPolled() const {
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (results_[clock].polls < (results_[clock].active ? CheckPollsPerActiveClock : 1))
            return false;
    return true;
}

bool ClockCheck::isComplete(qint64 now) const {
    // The check is complete once a frame has followed the completing poll, or once
    // CheckLastReplyWaitMs has passed since that poll's writing start.
    return allPolledAt_ && (followed_ || now - *allPolledAt_ >= CheckLastReplyWaitMs * NanosPerMs);
}

bool ClockCheck::isTooLong(qint64 now) const {
    // Measured from the constructor's `now`; 10000 ms is 10^10 ns, well within qint64.
    return now - started_ >= CheckLongestMs * NanosPerMs;
}

std::optional<int> rtcLeastOffsetSeconds(int hours, int minutes, const QTime& pc) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || !pc.isValid())
        return std::nullopt;
    // The clock's time lies in [low, low + 60) seconds from the PC's.
    double low = hours * 3600 + minutes * 60 - pc.msecsSinceStartOfDay() / 1000.0;
    // Wraps the offset into [-43200, 43200): a display of 00:00 against a PC time of 23:59:30
    // gives -86370, which becomes 30.
    if (low < -SecondsPerDay / 2)
        low += SecondsPerDay;
    else if (low >= SecondsPerDay / 2)
        low -= SecondsPerDay;
    const double high = low + 60;
    // The clock is ahead only if even the start of the shown minute is beyond tolerance: with low
    // 30 and high 90 the result is 30.
    if (low > RtcToleranceSeconds)
        return static_cast<int>(std::floor(low));
    // A display of 12:00 against a PC time of 12:01:15.5 gives low -75.5 and high -15.5, so the
    // clock is at least 15 s behind.
    if (high < -RtcToleranceSeconds)
        return -static_cast<int>(std::floor(-high));
    // Some moment of the shown minute lies within tolerance, as with low -59 and high 1.
    return 0;
}

namespace {

// "5 s", "2 min 35 s", "1 h 3 min", "3 h".
QString spanText(int seconds) {
    // 155 s gives "2 min 35 s", 3600 gives "1 h", and 0 gives "0 s".
    QStringList parts;
    if (seconds >= 3600)
        parts << QStringLiteral("%1 h").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        parts << QStringLiteral("%1 min").arg(seconds % 3600 / 60);
    if (seconds % 60 != 0 || seconds == 0)
        parts << QStringLiteral("%1 s").arg(seconds % 60);
    return parts.join(QLatin1Char(' '));
}

QString stateText(const ClockCheckResult& result) {
    if (result.polls == 0)
        return QStringLiteral("nie odpytany");
    if (result.replies == 0)
        return QStringLiteral("nie odpowiada");
    // This is checked before the reply count, so an inactive clock that answers is flagged even if
    // it answered every poll.
    if (!result.active)
        return QStringLiteral("odpowiada, ale nie jest aktywny");
    if (result.replies < result.polls)
        return QStringLiteral("odpowiada, ale nie za każdym razem");
    return QStringLiteral("odpowiada");
}

QString rtcCell(const ClockCheckResult& result) {
    // No reply gives a dash; a last reply that did not answer a frame to the real-time-clock
    // address reads as stopwatch mode.
    if (!result.status)
        return QStringLiteral("—");
    if (!result.rtc)
        return QStringLiteral("tryb stopera");
    const ClockCheckResult::RtcReading& rtc = *result.rtc;
    const QString shown = QStringLiteral("%1:%2 (PC %3)")
                              .arg(rtc.hours, 2, 10, QLatin1Char('0'))
                              .arg(rtc.minutes, 2, 10, QLatin1Char('0'))
                              .arg(rtc.pcTime.toString(QStringLiteral("HH:mm:ss")));
    const auto offset = rtcLeastOffsetSeconds(rtc.hours, rtc.minutes, rtc.pcTime);
    // No offset comes from hours above 23, minutes above 59 or an invalid PC time.
    if (!offset)
        return shown + QStringLiteral(": to nie jest godzina");
    if (*offset == 0)
        return shown + QStringLiteral(": zgodny co do minuty");
    if (*offset > 0)
        return shown + QStringLiteral(": śpieszy się o co najmniej ") + spanText(*offset);
    return shown + QStringLiteral(": spóźnia się o co najmniej ") + spanText(-*offset);
}

} // namespace

QStringList clockCheckColumns() {
    return {QStringLiteral("Zegar"),
            QStringLiteral("Nazwa"),
            QStringLiteral("Aktywny"),
            QStringLiteral("Stan"),
            QStringLiteral("Odpowiedzi"),
            QStringLiteral("Napięcie zasilania"),
            QStringLiteral("Czas odpowiedzi (mediana)"),
            QStringLiteral("Czas zegara RTC")};
}

QStringList clockCheckRow(const ClockCheckResult& result) {
    // The cells follow clockCheckColumns and ClockCheckColumn in order, and a clock never polled
    // shows a dash for its replies.
    return {QString::number(result.clock),
            result.name,
            result.active ? QStringLiteral("tak") : QStringLiteral("nie"),
            stateText(result),
            result.polls == 0 ? QStringLiteral("—")
                              : QStringLiteral("%1 z %2").arg(result.replies).arg(result.polls),
            replyVoltageText(result.status),
            replyTimeText(result.medianReplyNanos()),
            rtcCell(result)};
}

QString clockCheckHeading(const QDateTime& when, CheckEnd end) {
    QString heading =
        QStringLiteral("Sprawdzenie zegarów, %1\n").arg(when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    switch (end) {
    case CheckEnd::Complete:
        heading += QStringLiteral("Każdy aktywny zegar odpytany %1 razy, każdy nieaktywny raz.\n")
                       .arg(CheckPollsPerActiveClock);
        break;
    case CheckEnd::Disconnected:
        heading += QStringLiteral("Sprawdzenie przerwane: konsola została rozłączona. Poniżej to, co zdążyło "
                                  "przyjść.\n");
        break;
    case CheckEnd::TooLong:
        heading += QStringLiteral("Sprawdzenie niepełne: w ciągu %1 s nie wszystkie zegary zostały odpytane "
                                  "(odpytywanie wstrzymane?).\n")
                       .arg(CheckLongestMs / 1000);
        break;
    }
    heading +=
        QStringLiteral("Zegar w trybie RTC pokazuje tylko godziny i minuty, więc jego czas porównano z "
                       "czasem PC co do minuty.");
    return heading;
}

QString clockCheckText(const QString& heading, const PerClock<ClockCheckResult>& results) {
    // The text holds the heading, a blank line, the column names, then one line per clock
    // 1..ClockCount, and a final newline closes it.
    QStringList lines{heading, QString(), clockCheckColumns().join(QLatin1Char('\t'))};
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        lines << clockCheckRow(results[clock]).join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
