// The pre-event check of the real console, polling on its own 100 ms timer, against the simulated
// clocks over a serial port (on Linux the simulator's virtual port, under Wine a COM port: see
// support/simulatedclocks.h): the report's rows, and in the simulator's trace that the check added
// no frame to the rotation's but one poll of each clock outside it.
#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/line.h"
#include "console/clockcheckwindow.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "link/timing.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/frametimes.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>

namespace {
constexpr int Patience = 20000; // ms; only to catch a hang
// How much later the simulator may read one frame than the one before, on a busy machine.
constexpr double ReadingJitterMs = 15;

// A row of the check's table, cell by cell.
QStringList tableRow(const QTableWidget& table, int row) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column)
        cells << table.item(row, column)->text();
    return cells;
}

// "12,3 ms" as milliseconds; -1 when it is no such text.
double milliseconds(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+),(\\d) ms$"));
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() + match.captured(2).toDouble() / 10 : -1;
}

// The address byte of a frame written as upper-case hex ("5A 44 01 ...").
quint8 addressOf(const QString& frame) {
    return static_cast<quint8>(frame.mid(3, 2).toUInt(nullptr, 16));
}
} // namespace

class TstClockCheckE2E : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Clock 1 answers but is not active, clock 2 is silent, clock 3 is not there nor active, clock
    // 4 shows its real-time clock on a low supply. One click on "Sprawdź zegary" while polling.
    void reportAndTraffic() {
        RecordingPrompts recorder;
        SimulatedClocks clocks(home.path());
        QVERIFY2(clocks.available(), "under Wine, run through the simulator's driver");
        QVERIFY(clocks.start({QStringLiteral("--clocks"), QStringLiteral("1,2,4"), QStringLiteral("--volts"),
                              QStringLiteral("12.0,12.0,12.0,9.5"), QStringLiteral("--silent"),
                              QStringLiteral("2")}));
        const QString trace = clocks.trace();
        TForm1 form(systemDeviceTable());
        recorder.shown.clear(); // no settings file yet: the start-up's box is no concern here
        auto* ports = control<QComboBox>(form, "ComCombo");
        QVERIFY2(ports->findText(clocks.portName()) >= 0, qPrintable(clocks.portName()));
        ports->setCurrentIndex(ports->findText(clocks.portName()));
        QAction* checkClocks = form.findChild<QAction*>(QStringLiteral("checkClocksAction"));
        QVERIFY(checkClocks);
        QCOMPARE(checkClocks->text(), QStringLiteral("Sprawdź zegary"));
        QVERIFY(!control<QMenu>(form, "Opcje1")->menuAction()->isEnabled());
        form.clockPanel(1)->setActive(false);
        form.clockPanel(3)->setActive(false);
        control<QPushButton>(form, "BtnZ4")->click();
        FrameTimes sent;
        form.bus().setObserver(&sent);
        control<QPushButton>(form, "Button_polacz")->click();
        QVERIFY(form.isConnected());
        QVERIFY(control<QMenu>(form, "Opcje1")->menuAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form.clockPanel(4)->gauge() >= 2, Patience);

        ClockCheckWindow* window = form.clockCheckWindow();
        QSignalSpy ended(window, &ClockCheckWindow::checkEnded);
        const int framesBefore = int(sent.frames.size());
        checkClocks->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QVERIFY(window->isRunning());
        QVERIFY(ended.wait(Patience));
        const int framesOfCheck = int(sent.frames.size()) - framesBefore;
        QTest::qWait(300); // polling goes on after the check
        QVERIFY(form.state().PollingEnabled == 1);
        control<QPushButton>(form, "Button2")->click();
        form.bus().setObserver(nullptr);

        // The report.
        qInfo("%s", qPrintable(window->reportText()));
        const auto& table = *control<QTableWidget>(*window, "reportTable");
        const QStringList one = tableRow(table, 0), two = tableRow(table, 1), three = tableRow(table, 2),
                          four = tableRow(table, 3);
        QCOMPARE(one.mid(0, 6),
                 (QStringList{"1", "Zegar 1", "nie", "odpowiada, ale nie jest aktywny", "1 z 1", "12,00 V"}));
        QCOMPARE(one.at(7), QStringLiteral("tryb stopera"));
        QCOMPARE(two, (QStringList{"2", "Zegar 2", "tak", "nie odpowiada", "0 z 3", "—", "—", "—"}));
        QCOMPARE(three, (QStringList{"3", "Zegar 3", "nie", "nie odpowiada", "0 z 1", "—", "—", "—"}));
        QCOMPARE(four.mid(0, 6),
                 (QStringList{"4", "Zegar 4", "tak", "odpowiada", "3 z 3", "9,50 V (za niskie)"}));
        QVERIFY2(four.at(7).endsWith(QStringLiteral(": zgodny co do minuty")), qPrintable(four.at(7)));
        // A reply takes at least the poll's and the reply's bytes on the line (plus the clock's own
        // delay), and comes before the next frame may go.
        const double shortest =
            bus::lineTimeNs(bus::frameSize(1) + bus::frameSize(bus::StatusPayloadSize)) / 1e6;
        for (const QString& time : {one.at(6), four.at(6)})
            QVERIFY2(milliseconds(time) >= shortest && milliseconds(time) < MinFrameSpacingMs,
                     qPrintable(time));
        QVERIFY(control<QLabel>(*window, "headingLabel")->text().contains(QStringLiteral("co do minuty")));
        control<QPushButton>(*window, "copyButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), window->reportText());
        QVERIFY(window->reportText().contains(four.join(QLatin1Char('\t'))));

        // The traffic: what the console wrote reached the clocks, frame for frame.
        QTRY_COMPARE_WITH_TIMEOUT(receivedFrames(trace).size(), sent.frames.size(), Patience);
        QStringList written;
        for (const QByteArray& frame : sent.frames)
            written << hexOf(frame);
        QCOMPARE(receivedFrames(trace), written);
        // One frame per tick at most: frames began MinFrameSpacingMs apart or more.
        for (int i = 1; i < sent.began.size(); ++i)
            QVERIFY2(sent.began[i] - sent.began[i - 1] >= qint64(MinFrameSpacingMs) * 1'000'000,
                     qPrintable(QString::number(i)));
        const QList<double> starts = receivedFrameStarts(trace);
        for (int i = 1; i < starts.size(); ++i)
            QVERIFY2(starts[i] - starts[i - 1] >= MinFrameSpacingMs - ReadingJitterMs,
                     qPrintable(QString::number(i)));
        // Clocks 1 and 3 had one poll each in the whole run, both during the check; without them
        // the clocks' frames are the rotation's, 2 and 4 (its real-time-clock address) in turn,
        // the time broadcast between them.
        QStringList rotation;
        int toOne = 0, toThree = 0;
        for (int i = 0; i < written.size(); ++i) {
            const quint8 address = addressOf(written[i]);
            const bool duringCheck = i >= framesBefore && i < framesBefore + framesOfCheck;
            if (address == 0x01 || address == 0x03) {
                QVERIFY2(duringCheck, qPrintable(written[i]));
                ++(address == 0x01 ? toOne : toThree);
                continue;
            }
            QVERIFY2(address == 0x02 || address == 0x44 || address == bus::BroadcastAddress,
                     qPrintable(written[i]));
            if (address != bus::BroadcastAddress)
                rotation << QString::number(address, 16);
        }
        QCOMPARE(toOne, 1);
        QCOMPARE(toThree, 1);
        for (int i = 1; i < rotation.size(); ++i)
            QVERIFY2(rotation[i] != rotation[i - 1], qPrintable(rotation.join(QLatin1Char(' '))));
        QVERIFY(rotation.first() == QStringLiteral("2"));
        QVERIFY(recorder.boxes().isEmpty());
    }
};

CZAS_TEST_MAIN(TstClockCheckE2E)
#include "tst_clockcheck_e2e.moc"
