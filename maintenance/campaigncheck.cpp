#include "maintenance/campaigncheck.h"

#include "maintenance/clockprobe.h"
#include "shell/eventwait.h"

namespace {
// Polls of a look: before, the one poll judged whole; after, enough to fill the probe's time for
// the campaign's wait for the clock to come back, which asks again until that has passed.
constexpr int PollsBefore = 1;
constexpr int PollsAfter = 3;
} // namespace

ClockLook checkClock(ProbeRunner& runner, int clock, LookPurpose purpose) {
    bool finished = false;
    ProbeEnd end = ProbeEnd::Stopped;
    const QMetaObject::Connection connection =
        QObject::connect(&runner, &ProbeRunner::finished, [&](ProbeEnd how) {
            finished = true;
            end = how;
        });
    const bool after = purpose == LookPurpose::After;
    runner.start(ClockProbe::scanPolls({clock}, after ? PollsAfter : PollsBefore));
    const auto replied = [&] { return runner.probe()->result(clock).status.has_value(); };
    while (!finished && !(after && replied()))
        waitForEvents([&] { return finished || (after && replied()); });
    QObject::disconnect(connection);
    ClockLook look;
    if (after && replied()) {
        runner.stop();
        look.answeredSome = true;
        look.volts100 = runner.probe()->result(clock).status->volts100;
        return look;
    }
    if (end != ProbeEnd::Complete) {
        look.problem = probeVerdictText(ProbeVerdict::NoAnswer);
        return look;
    }
    const ProbeResult& result = runner.probe()->result(clock);
    const ProbeVerdict verdict = probeVerdict(result);
    look.answered = verdict == ProbeVerdict::Answers;
    look.answeredSome = result.answered > 0;
    if (result.status)
        look.volts100 = result.status->volts100;
    if (!look.answered)
        look.problem = probeVerdictText(verdict);
    return look;
}
