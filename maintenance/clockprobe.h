#pragma once

#include "bus/status.h"
#include "link/clockbus.h"
#include "link/consolestate.h"
#include "link/timing.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// A probe: settings polls to chosen clock addresses, each the poll the clock would get anyway
// (its panel's settings), sent one per tick through the console's own ticks (ServicePoll), and
// what came back after each, judged per address. It works with polling paused (the service window
// and the firmware update pause it) and with polling enabled (the rotation's frames are not its
// own and are not counted). Plain code; ProbeRunner below drives one from a window.
//
// What came back after a poll is judged from the bytes of every receive event until the next
// frame, parsed on their own with the bus's frame parser, frame after frame:
// - one valid status reply from the polled address, nothing after it: answered;
// - anything after a whole frame (a second reply, or the tail of one that overlapped the first):
//   doubled, a second clock on the address;
// - bytes that make no valid reply (two replies laid over each other fail their checksum, noise):
//   garbled;
// - nothing: silent.

// Polls per address in a scan: enough for a median reply time and to tell a second clock.
constexpr int ProbePollsPerAddress = 3;
// A poll's replies are taken in until the next frame is written, or this long after the poll.
constexpr int ProbeReplyWaitMs = 3 * PollPeriodMs;
// A probe whose polls have not all gone after its polls' own time and this much more ends
// unfinished (the console disconnected, a tick that never came).
constexpr int ProbeSlackMs = 3000;

// One poll of a probe.
struct ProbePoll {
    int clock = 0; // 1..ClockCount
    // The panel's settings, the display as the panel says, or switched off or on.
    ConsoleState::ServiceDisplay display = ConsoleState::PanelDisplay;
    // At least this long after the previous poll of the probe, or for the first after the probe
    // began (0: the next tick).
    int gapMs = 0;
};

// What one address did during a probe.
struct ProbeResult {
    int clock = 0;
    int polls = 0;    // polls written to it
    int answered = 0; // polls answered by exactly one valid status reply from it
    int doubled = 0;  // polls answered by more than one reply
    int garbled = 0;  // polls after which only bytes came that made no valid reply from it
    int silent = 0;   // polls after which nothing came
    // Each single reply's time, from the writing start of its poll to the receive event that
    // carried it.
    QList<qint64> replyNanos;
    std::optional<bus::ClockStatus> status; // the last valid reply from it

    // The median of the reply times (the lower middle of an even count); none without a time.
    std::optional<qint64> medianReplyNanos() const;
};

// What a probe makes of one address.
enum class ProbeVerdict {
    NotPolled,     // no poll went to it
    Answers,       // every poll answered by one valid reply
    NoAnswer,      // nothing came after any poll
    SeveralClocks, // a poll answered twice, or most polls garbled: more than one clock answering
    Garbled,       // some replies garbled (noise on the line, or two clocks answering as one)
    Intermittent,  // answered some polls, not others
};
ProbeVerdict probeVerdict(const ProbeResult& result);
// The verdict in the operator's words: "odpowiada", "brak odpowiedzi", ...
QString probeVerdictText(ProbeVerdict verdict);

// A reply's supply voltage as a report shows it: "12,00 V", "9,50 V (za niskie)", "—" without a reply.
QString replyVoltageText(const std::optional<bus::ClockStatus>& status);
// A reply time as a report shows it: "6,1 ms", "—" without one.
QString replyTimeText(std::optional<qint64> nanos);

// How a probe ended.
enum class ProbeEnd {
    Complete,     // every poll went, and the last one's replies were taken in
    Disconnected, // the console was disconnected: nothing more is sent
    TooLong,      // the polls did not all go in time
    Stopped,      // ended from outside before it completed
};

class ClockProbe : public ClockExchangeListener {
public:
    // A probe of `polls`, in order, beginning at `now` (monotonicNanos). Nothing is asked for
    // before the first advance().
    ClockProbe(ConsoleState& state, QList<ProbePoll> polls, qint64 now);
    // Polls each of `clocks` `pollsEach` times, one address after another.
    static QList<ProbePoll> scanPolls(const QList<int>& clocks, int pollsEach = ProbePollsPerAddress);
    // Its poll not yet sent is withdrawn: an ended probe sends nothing more.
    ~ClockProbe() override;

    void frameWritten(quint8 address, qint64 began) override;
    void bytesReceived(const QByteArray& bytes, qint64 received) override;
    void frameAccepted(quint8 addressByte, const QByteArray& payload, qint64 received) override;

    // Asks for the next poll once it is due; closes the last poll's wait for replies. Call it at
    // least once a tick.
    void advance(qint64 now);
    bool isComplete() const { return complete_; }
    bool isTooLong(qint64 now) const;
    // Ends the probe: its poll not yet sent is withdrawn.
    void end();

    // The result for `clock` 1..ClockCount (polls 0 when the probe has not polled it).
    const ProbeResult& result(int clock) const { return results_[clock]; }
    const PerClock<ProbeResult>& results() const { return results_; }
    // The clocks the probe polls, each once, in order.
    QList<int> clocks() const;

private:
    // The poll taking in replies now, and what came since it was written.
    struct OpenPoll {
        int clock = 0;
        qint64 began = 0;
        QByteArray bytes;
        std::optional<qint64> acceptedAt; // the console accepted a valid reply from the clock
    };
    void closePoll();

    ConsoleState& state_;
    QList<ProbePoll> polls_;
    qint64 started_;
    qsizetype next_ = 0;       // the next poll to ask for
    bool requested_ = false;   // polls_[next_] asked for, not written yet
    qint64 lastPollBegan_ = 0; // the probe's previous poll; 0: none yet
    std::optional<OpenPoll> open_;
    bool complete_ = false;
    bool ended_ = false;
    PerClock<ProbeResult> results_;
};

// Runs one probe at a time from a window: listens on the bus while it runs, advances it twice a
// tick and ends it once it is complete, the console disconnected or it ran too long.
//
//     ProbeRunner runner(bus, state, [this] { return isConnected(); });
//     connect(&runner, &ProbeRunner::finished, this, [&](ProbeEnd end) {
//         const ProbeResult& r = runner.probe()->result(2);
//         probeVerdict(r), r.status->voltageText, r.medianReplyNanos() ...
//     });
//     runner.start(ClockProbe::scanPolls({2}));
class ProbeRunner : public QObject {
    Q_OBJECT
public:
    ProbeRunner(ClockBus& bus, ConsoleState& state, std::function<bool()> consoleConnected,
                QObject* parent = nullptr);
    ~ProbeRunner() override;

    // Begins a probe of `polls`; one still running is stopped first (ProbeEnd::Stopped). While
    // the console is disconnected the probe ends at once, Disconnected, having sent nothing.
    void start(QList<ProbePoll> polls);
    // Ends a running probe: Stopped.
    void stop();
    bool isRunning() const { return running_; }
    // The probe running, or the last one that ended; nullptr before the first.
    const ClockProbe* probe() const { return probe_.get(); }

signals:
    // Something came in, or a poll went: a window may show the results so far.
    void progressed();
    void finished(ProbeEnd end);

private:
    void advance();
    void finish(ProbeEnd end);

    ClockBus& bus_;
    ConsoleState& state_;
    std::function<bool()> consoleConnected_;
    std::unique_ptr<ClockProbe> probe_;
    bool running_ = false;
    QTimer timer_;
};
