// Wire chaos: the real console polls four simulated clocks for minutes on a noisy line (replies
// dropped, spoilt, behind junk with and without a stray start byte; clock 4 silent), then checks
// that nothing was reported, that every gauge matches what crossed the line, and that memory stayed
// flat. Prints the figures; exit status 1 when a check fails.
//
//   wire_chaos [MINUTES] [SEED]        (default 3 minutes, seed 1)
#include "shell/application.h"
#include "support/controls.h"
#include "support/cputime.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"
#include "support/wirewatch.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// The clock that obeys but never answers.
constexpr int SilentClock = 4;

// User plus system time of another process, from /proc/<pid>/stat.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

qint64 simulatorPid(const QString& name) {
    QLockFile lock(bus::virtualPortLockFile(name));
    qint64 pid = 0;
    QString host, app;
    return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

int failures = 0;
void check(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    failures += ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempHome home;
    CzasApplication app(argc, argv);
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 3.0;
    const QString seed = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1");
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: wire_chaos [MINUTES] [SEED]\n");
        return 2;
    }

    RecordingPrompts recorder;
    QTemporaryDir traceDir;
    const QString tracePath = traceDir.filePath(QStringLiteral("trace.jsonl"));
    const QStringList faults{QStringLiteral("--drop-replies"), QStringLiteral("0.1"),
                             QStringLiteral("--corrupt"),      QStringLiteral("0.05"),
                             QStringLiteral("--junk"),         QStringLiteral("0.1"),
                             QStringLiteral("--junk-start"),   QStringLiteral("0.05"),
                             QStringLiteral("--silent"),       QString::number(SilentClock)};
    auto sim = std::make_unique<SimProcess>(
        QStringLiteral("clocksim"),
        QStringList{QStringLiteral("--volts"), QStringLiteral("12.0,11.5,11.0,10.5"),
                    QStringLiteral("--seed"), seed, QStringLiteral("--trace-json"), tracePath} +
            faults);
    if (!sim->isReady()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const qint64 simPid = simulatorPid(QStringLiteral("clocksim"));

    auto form = std::make_unique<TForm1>(systemDeviceTable());
    WireWatch watch(*form, {0, 1200, 1150, 1100, 1050});
    recorder.shown.clear(); // the missing settings file at start-up
    control<QPushButton>(*form, "Button_polacz")->click();
    if (!form->comPort().Connected()) {
        std::fprintf(stderr, "the console did not connect: %s\n",
                     qPrintable(recorder.boxes().join(QLatin1Char(' '))));
        return 1;
    }

    // Resident memory every 10 s, the first sample at the start.
    QList<qint64> rss{residentKiB()};
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { rss << residentKiB(); });
    sampler.start(10000);

    const qint64 durationMs = static_cast<qint64>(minutes * 60000);
    const double ownCpuBefore = processCpuSeconds();
    const double simCpuBefore = processCpuSeconds(simPid);
    QElapsedTimer wall;
    wall.start();
    QEventLoop run;
    QTimer::singleShot(durationMs, &run, &QEventLoop::quit);
    run.exec();
    const double seconds = wall.elapsed() / 1000.0;
    const double ownCpu = processCpuSeconds() - ownCpuBefore;
    const double simCpu = processCpuSeconds(simPid) - simCpuBefore;
    sampler.stop();
    rss << residentKiB();

    control<QPushButton>(*form, "Button2")
        ->click();    // stop polling; the port stays open a second for replies on their way
    watch.noteSend(); // the last tick's frame, if no timer signal or reply has shown it
    sim.reset();      // ends the simulator, which completes its trace
    const WireTrace trace = WireTrace::read(tracePath);
    const auto replayed = watch.replayedGauges();

    std::printf("Wire chaos, %.1f s, seed %s, faults: %s\n", seconds, qPrintable(seed),
                qPrintable(faults.join(QLatin1Char(' '))));
    std::printf("\n| Clock | Frames sent | Reached the clock | Replies intact (alone) | Dropped | Accepted | "
                "Gauge | Replayed |\n|---|---|---|---|---|---|---|---|\n");
    int lost = 0;
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        std::printf("| %d | %d | %d | %d (%d) | %d | %d | %d | %d |\n", clock, watch.sent[clock],
                    trace.framesIn[clock], trace.intact[clock], trace.clean[clock], trace.dropped[clock],
                    watch.accepted[clock], form->clockPanel(clock)->gauge(), replayed[clock]);
        lost += trace.intact[clock] - watch.accepted[clock];
    }
    std::printf("\nReplies behind junk: %d, of them behind a stray 0x5A: %d; intact replies lost on the "
                "console's side: %d; frames accepted from junk: %d\n",
                trace.junkReplies, trace.strayStarts, lost, watch.strayAccepts);
    std::printf("Receive events: %d; largest receive buffer: %d bytes\n", watch.receiveEvents,
                watch.largestRxBuffer);
    QStringList samples;
    for (qint64 kib : rss)
        samples << QString::number(kib);
    std::printf("VmRSS every 10 s (KiB): %s\n", qPrintable(samples.join(QLatin1Char(' '))));
    std::printf("CPU: console %.2f s (%.2f %% of one core), simulator %.2f s (%.2f %%)\n\n", ownCpu,
                100 * ownCpu / seconds, simCpu, 100 * simCpu / seconds);

    check(recorder.boxes().isEmpty(),
          QStringLiteral("no box: %1").arg(recorder.boxes().join(QLatin1String("; "))));
    check(trace.readable && trace.junkReplies > 0,
          QStringLiteral("the trace was read and the faults reached the line"));
    check(watch.largestRxBuffer <= 64, QStringLiteral("receive buffer stayed small"));
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const int gauge = form->clockPanel(clock)->gauge();
        check(trace.framesIn[clock] == watch.sent[clock],
              QStringLiteral("clock %1: every frame sent reached it").arg(clock));
        check(watch.accepted[clock] <= trace.intact[clock],
              QStringLiteral("clock %1: no reply accepted that was not sent intact").arg(clock));
        check(std::abs(gauge - replayed[clock]) <= watch.strayAccepts,
              QStringLiteral("clock %1: gauge %2 matches the replay %3")
                  .arg(clock)
                  .arg(gauge)
                  .arg(replayed[clock]));
        if (clock == SilentClock)
            check(gauge == 0 && watch.sent[clock] > 0, QStringLiteral("silent clock %1: gauge 0").arg(clock));
        else if (minutes >= 1)
            check(gauge >= 80, QStringLiteral("clock %1: gauge %2 high").arg(clock).arg(gauge));
    }
    check(lost <= 2 * trace.strayStarts, QStringLiteral("intact replies lost only behind stray start bytes"));
    // Flat memory: the last sample within 2 MiB of the one taken a minute in (or the first one).
    const qint64 settled = rss.value(std::min<qsizetype>(6, rss.size() - 1));
    check(settled > 0 && rss.last() > 0 && rss.last() <= settled + 2048,
          QStringLiteral("memory flat: %1 KiB at the end, %2 KiB a minute in").arg(rss.last()).arg(settled));
    return failures == 0 ? 0 : 1;
}
