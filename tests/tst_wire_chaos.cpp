#include "bus/clocks.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"
#include "support/wirewatch.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <numeric>

// The real console polling four simulated clocks for some seconds on a noisy line: replies
// dropped, spoilt and preceded by junk, one clock silent. Nothing may be reported, the parser may
// not hoard bytes, and every gauge must tell what actually happened on the line.
class TstWireChaos : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void noisyLinePolledForSeconds_data() {
        QTest::addColumn<QString>("seed");
        QTest::newRow("seed 7") << QStringLiteral("7");
        QTest::newRow("seed 2024") << QStringLiteral("2024");
    }

    void noisyLinePolledForSeconds() {
        QFETCH(QString, seed);
        RecordingPrompts recorder;
        QTemporaryDir traceDir;
        const QString tracePath = traceDir.filePath(QStringLiteral("trace.jsonl"));
        const PerClock<quint32> volts{0, 1200, 1150, 1100, 1050};

        auto form = std::make_unique<TForm1>(systemDeviceTable());
        WireWatch watch(*form, volts);
        int largestSeen = 0;
        {
            SimProcess sim(QStringLiteral("clocksim"),
                           {QStringLiteral("--volts"), QStringLiteral("12.0,11.5,11.0,10.5"),
                            QStringLiteral("--drop-replies"), QStringLiteral("0.1"),
                            QStringLiteral("--corrupt"), QStringLiteral("0.05"), QStringLiteral("--junk"),
                            QStringLiteral("0.1"), QStringLiteral("--junk-start"), QStringLiteral("0.05"),
                            QStringLiteral("--silent"), QStringLiteral("4"), QStringLiteral("--seed"), seed,
                            QStringLiteral("--trace-json"), tracePath});
            QVERIFY(sim.isReady());
            form->RefreshPortList();
            QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentText(), QStringLiteral("clocksim"));
            recorder.shown.clear(); // the missing settings file at start-up
            control<QPushButton>(*form, "Button_polacz")->click();
            QVERIFY(form->comPort().Connected());

            QDeadlineTimer run(8000);
            while (!run.hasExpired()) {
                QTest::qWait(50);
                largestSeen = std::max(largestSeen, static_cast<int>(form->bus().parser().RxBuffer().size()));
                QVERIFY2(recorder.boxes().isEmpty(), qPrintable(recorder.boxes().join(QLatin1Char('\n'))));
            }
            control<QPushButton>(*form, "Button2")
                ->click();    // stop polling; the port stays open a second for replies on their way
            watch.noteSend(); // the last tick's frame, if no timer signal or reply has shown it
            QVERIFY(!form->comPort().Connected());
            // On a loaded machine the simulator may still be taking the last frames off the line:
            // let it catch up before it is ended, so the trace holds all that crossed.
            const auto framesInTrace = [&] {
                const WireTrace sofar = WireTrace::read(tracePath);
                return std::accumulate(sofar.framesIn.begin(), sofar.framesIn.end(), 0);
            };
            const int framesSent = std::accumulate(watch.sent.begin(), watch.sent.end(), 0);
            for (QDeadlineTimer patience(10000); !patience.hasExpired() && framesInTrace() < framesSent;)
                QTest::qWait(50);
        }
        QVERIFY(recorder.boxes().isEmpty());
        QVERIFY2(std::max(largestSeen, watch.largestRxBuffer) <= 64,
                 qPrintable(QString::number(watch.largestRxBuffer)));

        // The silent clock: asked, never answered, gauge at the bottom.
        QVERIFY(watch.sent[4] > 0);
        QCOMPARE(watch.accepted[4], 0);
        QCOMPARE(form->clockPanel(4)->gauge(), 0);

        const WireTrace trace = WireTrace::read(tracePath);
        QVERIFY(trace.readable);
        QVERIFY2(trace.junkReplies > 0 && trace.dropped[1] + trace.dropped[2] + trace.dropped[3] > 0,
                 "the faults reached the line");
        const auto replayed = watch.replayedGauges();
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            qInfo("clock %d: sent %d, intact %d (clean %d), accepted %d, gauge %d, replayed %d", clock,
                  watch.sent[clock], trace.intact[clock], trace.clean[clock], watch.accepted[clock],
                  form->clockPanel(clock)->gauge(), replayed[clock]);
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const QString which = QStringLiteral("clock %1").arg(clock);
            // Every frame the console sent reached the clock, and it took no reply that was not
            // put on the line intact.
            QCOMPARE(trace.framesIn[clock], watch.sent[clock]);
            QVERIFY2(watch.accepted[clock] <= trace.intact[clock], qPrintable(which));
            QVERIFY2(std::abs(form->clockPanel(clock)->gauge() - replayed[clock]) <= watch.strayAccepts,
                     qPrintable(QStringLiteral("%1: gauge %2, replayed %3")
                                    .arg(which)
                                    .arg(form->clockPanel(clock)->gauge())
                                    .arg(replayed[clock])));
        }
        for (int clock = 1; clock <= 3; ++clock)
            QVERIFY(form->clockPanel(clock)->gauge() > 0);
        // An intact reply is lost on the console's side only behind a stray start byte, which
        // makes the parser collect a frame that is not there and drop what follows with it.
        int lost = 0;
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            lost += trace.intact[clock] - watch.accepted[clock];
        qInfo("intact replies lost %d, stray start bytes %d", lost, trace.strayStarts);
        QVERIFY(lost <= 2 * trace.strayStarts);
    }
};

CZAS_TEST_MAIN(TstWireChaos)
#include "tst_wire_chaos.moc"
