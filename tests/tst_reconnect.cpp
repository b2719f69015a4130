#include "console/czasomir.h"
#include "console/stopwatchpanel.h"
#include "eventlog/eventlog.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
int entriesOf(const EventLog& log, EventKind kind) {
    int count = 0;
    for (const LogEntry& entry : log.entries())
        count += entry.kind == kind;
    return count;
}

// The frames of the trace whose meaning begins with `words`.
int framesMeaning(const QString& traceFile, const QString& words) {
    int count = 0;
    for (const SimTraceEntry& entry : readSimTrace(traceFile))
        count += entry.direction == QStringLiteral("rx") && entry.text.startsWith(words);
    return count;
}

const QStringList HangUpSoon{QStringLiteral("--hangup-after-bytes"), QStringLiteral("240")};
} // namespace

// "Łącz ponownie po utracie połączenia" on: the simulator hangs up, the console waits for its port
// ("CZEKAM NA PORT", no box), a second simulator on the same name plays the adapter's return, and
// polling resumes on it; nothing given meanwhile reaches the line. On Windows under Wine the
// simulator's COM port goes with it (its link removed) and comes back with the second one.
class TstReconnect : public QObject {
    Q_OBJECT
    TempHome home;
    QTemporaryDir traces;
    SimulatedClocks clocks{traces.path()};
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<EventLog> log;

    std::unique_ptr<TForm1> connectedForm() {
        auto form = std::make_unique<TForm1>(systemDeviceTable());
        auto* ports = control<QComboBox>(*form, "ComCombo");
        if (ports->findText(clocks.portName()) < 0)
            return nullptr;
        ports->setCurrentIndex(ports->findText(clocks.portName()));
        ConsolePreferences chosen = form->preferences();
        chosen.reconnect = true;
        form->applyPreferences(chosen);
        recorder->shown.clear(); // the missing settings file at start-up
        control<QPushButton>(*form, "Button_polacz")->click();
        return form;
    }

private slots:
    void init() {
        recorder = std::make_unique<RecordingPrompts>();
        log = std::make_unique<EventLog>();
        setEventLog(log.get());
    }
    void cleanup() {
        clocks.end();
        setEventLog(nullptr);
        log.reset();
        recorder.reset();
    }

    void pollingResumesWhenThePortIsBack() {
        const QString firstTrace = traces.filePath(QStringLiteral("first.json"));
        QVERIFY(clocks.available() && clocks.start(HangUpSoon));
        auto form = connectedForm();
        QVERIFY(form);
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));

        // The line goes: the console waits, with no box.
        QTRY_COMPARE_WITH_TIMEOUT(connectionLook(*form), QStringLiteral("waiting"), 15000);
        QVERIFY(form->isWaitingForPort());
        QCOMPARE(entriesOf(*log, EventKind::LineLost), 1);
        const int pollsBefore = framesMeaning(clocks.trace(), QStringLiteral("poll"));
        QVERIFY(pollsBefore > 0);

        // START on the stopwatch panel, twice, while the line is down: dropped, told once.
        auto* start = form->stopwatchPanel()->findChild<QPushButton*>(QStringLiteral("Button3"));
        QVERIFY(start);
        start->click();
        QTRY_COMPARE_WITH_TIMEOUT(entriesOf(*log, EventKind::CommandDropped), 1, 5000);
        QCOMPARE(form->state().PendingCommand, NoCommand);
        start->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->state().PendingCommand, NoCommand, 5000);
        QTest::qWait(1200); // some ticks and a look or two with the port away
        QCOMPARE(entriesOf(*log, EventKind::CommandDropped), 1);
        QVERIFY(form->isWaitingForPort());

        // The adapter comes back: a second simulator on the same name.
        clocks.end();
        QFile::remove(firstTrace);
        QVERIFY(QFile::copy(clocks.trace(), firstTrace));
        QVERIFY(clocks.start({}));
        const QString secondTrace = clocks.trace();
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        QTRY_COMPARE_WITH_TIMEOUT(connectionLook(*form), QStringLiteral("connected"), 10000);
        const qint64 reconnectMs = sinceReturn.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(framesMeaning(secondTrace, QStringLiteral("poll")) >= 3, 10000);
        qInfo("connected again %lld ms after the port came back; 3 polls after %lld ms", reconnectMs,
              sinceReturn.elapsed());

        // The START given during the outage never reached the line, and no box came up.
        QCOMPARE(framesMeaning(firstTrace, QStringLiteral("stopwatch start")), 0);
        QCOMPARE(framesMeaning(secondTrace, QStringLiteral("stopwatch start")), 0);
        QVERIFY2(recorder->boxes().isEmpty(), qPrintable(recorder->boxes().join(QStringLiteral(" | "))));
        QCOMPARE(entriesOf(*log, EventKind::Reconnected), 1);
        QVERIFY(!form->portWatch().watching());
        for (const LogEntry& entry : log->entries())
            if (entry.kind == EventKind::Reconnected)
                QVERIFY2(entry.text.contains(QStringLiteral(" s przerwy")), qPrintable(entry.text));
    }

    // START during the wait, the port still away: the wait ends in the disconnected look with the
    // one box of the failed open, and nothing looks for the port any more.
    void startDuringTheWaitThatFails() {
        QVERIFY(clocks.available() && clocks.start(HangUpSoon));
        auto form = connectedForm();
        QVERIFY(form);
        QTRY_COMPARE_WITH_TIMEOUT(connectionLook(*form), QStringLiteral("waiting"), 15000);
        clocks.end();
        // Through the application, which hands the failed open to the failure handler.
        form->show();
        QTest::mouseClick(control<QPushButton>(*form, "Button_polacz"), Qt::LeftButton);
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(!form->isWaitingForPort());
        QVERIFY(!form->portWatch().watching());
        QCOMPARE(recorder->boxes().size(), 1);
    }

    // STOP ends the wait: the port's return then connects nothing.
    void stopEndsTheWait() {
        QVERIFY(clocks.available() && clocks.start(HangUpSoon));
        auto form = connectedForm();
        QVERIFY(form);
        QTRY_COMPARE_WITH_TIMEOUT(connectionLook(*form), QStringLiteral("waiting"), 15000);
        control<QPushButton>(*form, "Button2")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(!form->portWatch().watching());

        clocks.end();
        QVERIFY(clocks.start({}));
        QTest::qWait(2500);
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(recorder->boxes().isEmpty());
        QCOMPARE(entriesOf(*log, EventKind::Reconnected), 0);
    }
};

CZAS_TEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
