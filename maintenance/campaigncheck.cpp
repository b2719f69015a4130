#include "maintenance/campaigncheck.h"

#include "maintenance/clockprobe.h"
#include "shell/eventwait.h"

ClockLook checkClock(ProbeRunner& runner, int clock) {
    bool finished = false;
    ProbeEnd end = ProbeEnd::Stopped;
    const QMetaObject::Connection connection =
        QObject::connect(&runner, &ProbeRunner::finished, [&](ProbeEnd how) {
            finished = true;
            end = how;
        });
    runner.start(ClockProbe::scanPolls({clock}, CheckPolls));
    while (!finished)
        waitForEvents([&] { return finished; });
    QObject::disconnect(connection);

    ClockLook check;
    if (end != ProbeEnd::Complete) {
        check.problem = probeVerdictText(ProbeVerdict::NoAnswer);
        return check;
    }
    const ProbeResult& result = runner.probe()->result(clock);
    const ProbeVerdict verdict = probeVerdict(result);
    check.answered = verdict == ProbeVerdict::Answers;
    check.answeredSome = result.answered > 0;
    if (result.status)
        check.volts100 = result.status->volts100;
    if (!check.answered)
        check.problem = probeVerdictText(verdict);
    return check;
}
