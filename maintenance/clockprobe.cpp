/*
 * Runs settings polls to chosen clocks through the console's own ticks and judges what came back
 * after each. ClockProbe::advance places a request in ServicePoll once the poll is due;
 * frameWritten sees the tick write it and opens the poll; bytesReceived and frameAccepted fill it;
 * closePoll classifies it when the next frame is written or the reply wait runs out. Classifying
 * re-parses the collected bytes with a fresh FrameParser. ProbeRunner registers the probe as a bus
 * listener, calls advance on a timer, and ends the probe on completion, disconnection or overrun.
 */
#include "maintenance/clockprobe.h"

#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "bus/frameparser.h"

#include <algorithm>

namespace {

// Timestamps are monotonicNanos values, while the timing constants are in milliseconds.
constexpr qint64 NanosPerMs = 1'000'000;

// What the bytes that came after one poll hold, parsed frame after frame.
struct ReplyBytes {
    int validFromClock = 0;  // valid status replies from the polled clock
    int resolved = 0;        // whole frames, valid or not
    bool afterFrame = false; // something came after the first whole frame
};

class ReplyCount : public bus::FrameParserObserver {
public:
    explicit ReplyCount(int clock) : clock_(clock) {}
    // Only a bad checksum or a refused length counts as a whole frame; other dropped bytes count
    // toward no frame, though they still flag something after a frame.
    void dropped(Dropped why, QByteArrayView) override {
        // Any drop or accept that follows a resolved frame flags afterFrame, so a valid reply
        // followed by noise is not taken as a clean answer.
        if (count_.resolved > 0)
            count_.afterFrame = true;
        if (why == Dropped::BadChecksum || why == Dropped::RefusedLength)
            ++count_.resolved;
    }
    void accepted(QByteArrayView frame) override {
        if (count_.resolved > 0)
            count_.afterFrame = true;
        ++count_.resolved;
        const auto status = bus::decodeStatus(bus::frameAddress(frame), bus::framePayload(frame));
        // A valid status from another address is resolved but not counted, so it ends up garbled
        // or doubled, never answered.
        if (status && status->clock == clock_)
            ++count_.validFromClock;
    }
    const ReplyBytes& count() const { return count_; }

private:
    int clock_;
    ReplyBytes count_;
};

// The bus's own parser, fed a byte at a time: each byte is its own receive event, so a frame
// that follows another is found too, where the console takes one frame per receive event.
ReplyBytes parseReplies(int clock, const QByteArray& bytes) {
    bus::FrameParser parser;
    ReplyCount count(clock);
    parser.setObserver(&count);
    // Feeding one byte per call is what lets a second frame directly after the first be found.
    for (char byte : bytes)
        parser.feed(QByteArray(1, byte));
    ReplyBytes result = count.count();
    // Bytes still held at the end: a frame begun but never finished (its length byte spoilt).
    if (!parser.RxBuffer().isEmpty() && result.resolved > 0)
        result.afterFrame = true;
    return result;
}

} // namespace

std::optional<qint64> ProbeResult::medianReplyNanos() const {
    return ::medianReplyNanos(replyNanos);
}

ProbeVerdict probeVerdict(const ProbeResult& result) {
    // The order of the checks decides the verdict. With 3 polls and 2 garbled, 2 >= 2 and 4 > 3
    // give SeveralClocks, while 1 garbled of 3 gives Garbled. A single doubled poll beats every
    // other outcome.
    if (result.polls == 0)
        return ProbeVerdict::NotPolled;
    if (result.doubled > 0 || (result.garbled >= 2 && 2 * result.garbled > result.polls))
        return ProbeVerdict::SeveralClocks;
    if (result.garbled > 0)
        return ProbeVerdict::Garbled;
    if (result.answered == result.polls)
        return ProbeVerdict::Answers;
    if (result.answered == 0)
        return ProbeVerdict::NoAnswer;
    return ProbeVerdict::Intermittent;
}

QString probeVerdictText(ProbeVerdict verdict) {
    switch (verdict) {
    case ProbeVerdict::NotPolled:
        return QStringLiteral("nie odpytany");
    case ProbeVerdict::Answers:
        return QStringLiteral("odpowiada");
    case ProbeVerdict::NoAnswer:
        return QStringLiteral("brak odpowiedzi");
    case ProbeVerdict::SeveralClocks:
        return QStringLiteral("więcej niż jeden zegar odpowiada");
    case ProbeVerdict::Garbled:
        return QStringLiteral("odpowiedzi zniekształcone");
    case ProbeVerdict::Intermittent:
        return QStringLiteral("odpowiada, ale nie za każdym razem");
    }
    return {};
}

QString replyVoltageText(const std::optional<bus::ClockStatus>& status) {
    if (!status)
        return QStringLiteral("—");
    return status->lowVoltage ? status->voltageText + QStringLiteral(" (za niskie)") : status->voltageText;
}

QString replyTimeText(std::optional<qint64> nanos) {
    if (!nanos)
        return QStringLiteral("—");
    // Uses a decimal comma with one decimal place, so 6'100'000 ns becomes "6,1 ms".
    return QStringLiteral("%1 ms").arg(
        QString::number(double(*nanos) / NanosPerMs, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
}

ClockProbe::ClockProbe(ConsoleState& state, QList<ProbePoll> polls, qint64 now)
    : state_(state), polls_(std::move(polls)), started_(now), lastPollBegan_(now) {
    // Each result is tagged with its clock up front, so an address that was never polled still
    // reports its number with polls 0.
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        results_[clock].clock = clock;
    // Polls to no clock address would reach no clock's panel settings: they are left out.
    polls_.removeIf([](const ProbePoll& poll) { return !bus::isClockAddress(poll.clock); });
    // A probe with no valid polls is complete from the start, so the runner's first advance
    // finishes it.
    complete_ = polls_.isEmpty();
}

QList<ProbePoll> ClockProbe::scanPolls(const QList<int>& clocks, int pollsEach) {
    QList<ProbePoll> polls;
    for (int clock : clocks)
        for (int k = 0; k < pollsEach; ++k)
            polls.append({clock, ConsoleState::PanelDisplay, 0});
    return polls;
}

ClockProbe::~ClockProbe() {
    end();
}

QList<int> ClockProbe::clocks() const {
    QList<int> clocks;
    for (const ProbePoll& poll : polls_)
        if (!clocks.contains(poll.clock))
            clocks.append(poll.clock);
    return clocks;
}

void ClockProbe::end() {
    if (ended_)
        return;
    ended_ = true;
    // Only a request the tick has not yet taken is withdrawn. Once ServicePoll is cleared, the
    // poll has gone and there is nothing to undo. The ended_ flag makes repeated calls harmless.
    if (requested_ && state_.ServicePoll.clock != 0)
        state_.ServicePoll = {};
    requested_ = false;
}

void ClockProbe::frameWritten(quint8 address, qint64 began) {
    // Whatever frame goes next, the poll before has had its time for replies.
    if (open_)
        closePoll();
    // If the request still stands in ServicePoll, the tick has not taken it, so the frame just
    // written belongs to someone else. This holds for rotation frames as well.
    if (ended_ || !requested_ || state_.ServicePoll.clock != 0)
        return;
    const bus::Addressee to = bus::addresseeOf(address);
    const ProbePoll& poll = polls_[next_];
    // A frame to another address leaves the request standing and is not counted for the probe.
    if (to.kind != bus::Addressee::Clock || to.clock != poll.clock)
        return;
    // The tick has taken the request and written it.
    requested_ = false;
    ++next_;
    lastPollBegan_ = began;
    ++results_[poll.clock].polls;
    open_ = OpenPoll{poll.clock, began, {}, std::nullopt};
}

void ClockProbe::bytesReceived(const QByteArray& bytes, qint64) {
    if (open_)
        open_->bytes += bytes;
}

void ClockProbe::frameAccepted(quint8 addressByte, const QByteArray& payload, qint64 received) {
    // Only the first valid reply from the polled clock sets the reply time. Later valid replies
    // show up as doubled when the bytes are parsed.
    if (!open_ || open_->acceptedAt)
        return;
    const auto status = bus::decodeStatus(addressByte, payload);
    if (!status || status->clock != open_->clock)
        return;
    open_->acceptedAt = received;
    results_[open_->clock].status = *status;
}

void ClockProbe::closePoll() {
    const OpenPoll poll = *open_;
    open_.reset();
    ProbeResult& result = results_[poll.clock];
    const ReplyBytes replies = parseReplies(poll.clock, poll.bytes);
    // The classification runs in this order: no bytes means silent; more than one frame, or
    // anything after one, means doubled; exactly one valid reply that the console also accepted
    // means answered, with its time; anything else is garbled.
    if (poll.bytes.isEmpty())
        ++result.silent;
    else if (replies.resolved > 1 || replies.afterFrame)
        ++result.doubled;
    else if (replies.validFromClock == 1 && poll.acceptedAt) {
        ++result.answered;
        result.replyNanos << *poll.acceptedAt - poll.began;
    } else
        ++result.garbled;
    // The probe is complete only once the last poll's replies have been taken in, not as soon as
    // that poll was written.
    if (next_ == polls_.size())
        complete_ = true;
}

void ClockProbe::advance(qint64 now) {
    // The reply wait closes a poll even when no further frame is written, as happens after the
    // probe's last poll.
    if (open_ && now - open_->began >= ProbeReplyWaitMs * NanosPerMs)
        closePoll();
    if (ended_ || complete_ || requested_ || next_ >= polls_.size())
        return;
    // The tick that takes the request comes within a poll period of it.
    const ProbePoll& poll = polls_[next_];
    // The request is placed one poll period early because the tick that takes it comes within a
    // period. With gapMs 0 the threshold is negative, so the poll is asked for at once.
    if (now - lastPollBegan_ < qint64(poll.gapMs - PollPeriodMs) * NanosPerMs)
        return;
    state_.ServicePoll = {static_cast<quint8>(poll.clock), poll.display};
    requested_ = true;
}

bool ClockProbe::isTooLong(qint64 now) const {
    // The time budget counts each poll as at least one poll period. Three polls with gap 0 give
    // three periods, plus the reply wait, plus 3000 ms of slack.
    qint64 pollsMs = 0;
    for (const ProbePoll& poll : polls_)
        pollsMs += std::max(poll.gapMs, PollPeriodMs);
    return now - started_ >= (pollsMs + ProbeReplyWaitMs + ProbeSlackMs) * NanosPerMs;
}

ProbeRunner::ProbeRunner(ClockBus& bus, ConsoleState& state, std::function<bool()> consoleConnected,
                         QObject* parent)
    : QObject(parent), bus_(bus), state_(state), consoleConnected_(std::move(consoleConnected)) {
    // A half-period timer means advance runs twice per tick, which meets ClockProbe's need for at
    // least one call per tick.
    timer_.setInterval(PollPeriodMs / 2);
    connect(&timer_, &QTimer::timeout, this, &ProbeRunner::advance);
}

ProbeRunner::~ProbeRunner() {
    // Destruction tears the probe down without emitting finished.
    if (running_) {
        timer_.stop();
        bus_.removeExchangeListener(probe_.get());
        probe_->end();
    }
}

void ProbeRunner::start(QList<ProbePoll> polls) {
    // Stopping first emits Stopped for any previous probe before that probe is replaced and
    // destroyed.
    stop();
    probe_ = std::make_unique<ClockProbe>(state_, std::move(polls), monotonicNanos());
    running_ = true;
    bus_.addExchangeListener(probe_.get());
    timer_.start();
    // The immediate advance is what ends a probe at once, as Disconnected, when the console is not
    // connected.
    advance();
}

void ProbeRunner::stop() {
    if (running_)
        finish(ProbeEnd::Stopped);
}

void ProbeRunner::advance() {
    if (!running_)
        return;
    const qint64 now = monotonicNanos();
    // An empty consoleConnected function is treated as always connected.
    if (consoleConnected_ && !consoleConnected_()) {
        finish(ProbeEnd::Disconnected);
        return;
    }
    probe_->advance(now);
    if (probe_->isComplete())
        finish(ProbeEnd::Complete);
    else if (probe_->isTooLong(now))
        finish(ProbeEnd::TooLong);
    else
        emit progressed();
}

void ProbeRunner::finish(ProbeEnd end) {
    timer_.stop();
    running_ = false;
    // The listener is removed and the pending request withdrawn before finished is emitted, so a
    // receiver that starts a new probe begins from a clean state. probe_ is kept so its results
    // can still be read.
    bus_.removeExchangeListener(probe_.get());
    probe_->end();
    emit finished(end);
}
