// The service window ("Serwis") of the real console, its polls going out on the console's own
// 100 ms ticks, against the simulated clocks over a serial port (on Linux the simulator's virtual
// port, under Wine a COM port: support/simulatedclocks.h): the scan of a line with an empty address
// and two clocks on one address, a display that blinks and gets its panel's settings back, the
// guard against moving a clock onto an address in use, and nothing sent behind a disconnected
// console.
#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "eventlog/eventlog.h"
#include "link/timing.h"
#include "maintenance/servicescan.h"
#include "maintenance/servicewindow.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/frametimes.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

namespace {
constexpr int Patience = 20000; // ms; only to catch a hang

QStringList tableRow(const QTableWidget& table, int row) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column)
        cells << table.item(row, column)->text();
    return cells;
}

// The console connected to the simulated clocks, its service window open (shown, not run
// modally: the test goes on beside it, as the ticks do beside a modal window).
struct ServiceBench {
    RecordingPrompts recorder;
    SimulatedClocks clocks;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ServiceWindow> window;
    FrameTimes sent;

    explicit ServiceBench(const QString& folder) : clocks(folder) {}

    bool start(const QStringList& options) {
        if (!clocks.available() || !clocks.start(options))
            return false;
        form = std::make_unique<TForm1>(systemDeviceTable());
        auto* ports = control<QComboBox>(*form, "ComCombo");
        if (ports->findText(clocks.portName()) < 0)
            return false;
        ports->setCurrentIndex(ports->findText(clocks.portName()));
        control<QPushButton>(*form, "Button_polacz")->click();
        if (!form->isConnected())
            return false;
        QAction* service = form->findChild<QAction*>(QStringLiteral("serviceAction"));
        if (!service || service->text() != QStringLiteral("Serwis") ||
            !control<QMenu>(*form, "Opcje1")->menuAction()->isEnabled())
            return false;
        window = form->serviceWindow();
        window->show();
        form->bus().setObserver(&sent);
        recorder.shown.clear(); // no settings file yet: the start-up's box is no concern here
        return true;
    }
    ~ServiceBench() {
        if (form)
            form->bus().setObserver(nullptr);
        window.reset();
        form.reset();
    }

    // Clicks a button of the window and waits until the job it began has ended.
    bool run(const char* button) {
        QSignalSpy ended(window.get(), &ServiceWindow::jobEnded);
        control<QPushButton>(*window, button)->click();
        return ended.count() > 0 || ended.wait(Patience);
    }

    // The frames the console wrote to a clock's address (stopwatch or real-time-clock), as sent.
    QList<QByteArray> framesTo(int clock) const {
        QList<QByteArray> frames;
        for (const QByteArray& frame : sent.frames)
            if ((bus::frameAddress(frame) & 0x0F) == clock &&
                bus::frameAddress(frame) != bus::BroadcastAddress)
                frames << frame;
        return frames;
    }

    // Frames began MinFrameSpacingMs apart or more: one frame per tick at most.
    bool spaced() const {
        for (int i = 1; i < sent.began.size(); ++i)
            if (sent.began[i] - sent.began[i - 1] < qint64(MinFrameSpacingMs) * 1'000'000)
                return false;
        return true;
    }
};

QStringList logTexts(EventKind kind) {
    QStringList texts;
    for (const LogEntry& entry : eventLog().entries())
        if (entry.kind == kind)
            texts << entry.text;
    return texts;
}
} // namespace

class TstServiceWindowE2E : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Clocks at 1, 2 and 4, none at 3, a second clock at 2; clock 4 on a low supply. While the
    // window is open polling pauses: the only frames are the scan's, three settings polls per
    // address, one per tick, each with its panel's settings.
    void scanFindsEachAddress() {
        ServiceBench bench(home.path());
        QVERIFY(bench.start({QStringLiteral("--clocks"), QStringLiteral("1,2,4"),
                             QStringLiteral("--duplicate"), QStringLiteral("2"), QStringLiteral("--volts"),
                             QStringLiteral("12.0,11.42,12.0,9.5"), QStringLiteral("--seed"),
                             QStringLiteral("5")}));
        QCOMPARE(int(bench.form->state().PollingEnabled), 0);
        QCOMPARE(bench.window->windowTitle(), QStringLiteral("Serwis"));
        QCOMPARE(bench.window->tabs()->tabText(0), QStringLiteral("Skanowanie"));
        QTest::qWait(300);
        QVERIFY(bench.sent.frames.isEmpty()); // paused: the ticks send nothing of their own

        QVERIFY(bench.run("scanButton"));
        const auto& table = *control<QTableWidget>(*bench.window, "scanTable");
        for (int row = 0; row < bus::ClockCount; ++row)
            qInfo("%s", qPrintable(tableRow(table, row).join(QStringLiteral(" | "))));
        const QStringList one = tableRow(table, 0), two = tableRow(table, 1), three = tableRow(table, 2),
                          four = tableRow(table, 3);
        QCOMPARE(one.mid(0, 5), (QStringList{"1", "Zegar 1", "odpowiada", "3 z 3", "12,00 V"}));
        QCOMPARE(two.mid(0, 3), (QStringList{"2", "Zegar 2", "więcej niż jeden zegar odpowiada"}));
        QCOMPARE(three, (QStringList{"3", "Zegar 3", "brak odpowiedzi", "0 z 3", "—", "—", "—"}));
        QCOMPARE(four.mid(0, 5), (QStringList{"4", "Zegar 4", "odpowiada", "3 z 3", "9,50 V (za niskie)"}));
        QVERIFY(one.at(ScanReplyTimeColumn).endsWith(QStringLiteral(" ms")));
        QVERIFY(one.at(ScanShownTimeColumn).contains(QLatin1Char(':')));
        QVERIFY(bench.window->lastScan().has_value());
        QVERIFY(control<QLabel>(*bench.window, "scanStatus")->text().contains(QStringLiteral("3 z 4")));

        // The line's traffic: 3 polls to each address in turn, each the clock's ordinary poll.
        QString order;
        for (const QByteArray& frame : bench.sent.frames)
            order += QString::number(bus::frameAddress(frame));
        QCOMPARE(order, QStringLiteral("111222333444"));
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const PanelSettings panel = bench.form->clockPanel(clock)->settings();
            const QByteArray poll =
                bus::buildFrame(clock, bus::SettingsPoll(bus::SettingsByte(
                                           {panel.countDown, panel.brightness, panel.displayOff, false})));
            QCOMPARE(bench.framesTo(clock), QList<QByteArray>(ProbePollsPerAddress, poll));
        }
        QVERIFY(bench.spaced());
        const QStringList log = logTexts(EventKind::Service);
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains(QStringLiteral("2: więcej niż jeden zegar odpowiada")),
                 qPrintable(log.last()));
        QVERIFY(bench.recorder.boxes().isEmpty());

        bench.window->close();
        QCOMPARE(int(bench.form->state().PollingEnabled), 1);
    }

    // The display at the chosen address goes off and on BlinkCount times, about BlinkHalfPeriodMs
    // each, and then gets exactly its panel's settings again; a display the panel keeps off blinks
    // too, and is off again at the end.
    void identifyRestoresThePanelsSettings_data() {
        QTest::addColumn<bool>("panelDisplayOff");
        QTest::newRow("display on") << false;
        QTest::newRow("display kept off") << true;
    }
    void identifyRestoresThePanelsSettings() {
        QFETCH(bool, panelDisplayOff);
        ServiceBench bench(home.path());
        QVERIFY(bench.start({QStringLiteral("--clocks"), QStringLiteral("1,2,4")}));
        ClockPanel* panel = bench.form->clockPanel(2);
        panel->setBrightness(1);
        panel->setDisplayOff(panelDisplayOff);
        const PanelSettings settings = panel->settings();
        control<QTableWidget>(*bench.window, "scanTable")->selectRow(1);
        QVERIFY(bench.run("identifyButton"));

        const auto poll = [&](bool displayOff) {
            return bus::buildFrame(2, bus::SettingsPoll(bus::SettingsByte(
                                          {settings.countDown, settings.brightness, displayOff, false})));
        };
        QList<QByteArray> expected;
        for (int blink = 0; blink < BlinkCount; ++blink)
            expected << poll(true) << poll(false);
        expected << poll(panelDisplayOff);
        QCOMPARE(bench.framesTo(2), expected);
        QCOMPARE(bench.sent.frames.size(), expected.size());
        for (int i = 1; i < bench.sent.began.size(); ++i) {
            const double gapMs = (bench.sent.began[i] - bench.sent.began[i - 1]) / 1e6;
            QVERIFY2(gapMs >= BlinkHalfPeriodMs - PollPeriodMs, qPrintable(QString::number(gapMs)));
        }
        // The clock heard them all, the last one last.
        const QString trace = bench.clocks.trace();
        QTRY_COMPARE_WITH_TIMEOUT(receivedFrames(trace).size(), expected.size(), Patience);
        QCOMPARE(receivedFrames(trace).last(), QString::fromLatin1(expected.last().toHex(' ').toUpper()));
        QVERIFY(control<QLabel>(*bench.window, "scanStatus")
                    ->text()
                    .contains(QStringLiteral("wrócił do ustawień")));
    }

    // Moving clock 1 onto 2, where a clock answers, is refused with a box and nothing is sent; with
    // the installer's leave it goes. Moving it onto 3, which is free, sends the address window's
    // very frame, and afterwards the clock answers at 3 and not at 1.
    void guardRefusesAnAddressInUse() {
        ServiceBench bench(home.path());
        QVERIFY(bench.start({QStringLiteral("--clocks"), QStringLiteral("1,2")}));
        bench.window->tabs()->setCurrentIndex(1);
        control<QComboBox>(*bench.window, "fromAddress")->setCurrentIndex(0);
        control<QComboBox>(*bench.window, "toAddress")->setCurrentIndex(1);
        QVERIFY(bench.run("changeButton"));
        const QByteArray oneToTwo = bus::buildFrame(1, bus::AddressChange(2));
        QVERIFY(!bench.sent.frames.contains(oneToTwo));
        QCOMPARE(bench.recorder.boxes().size(), 1);
        QVERIFY2(bench.recorder.boxes().first().startsWith(
                     QStringLiteral("warning: Pod adresem 2 odpowiada teraz")),
                 qPrintable(bench.recorder.boxes().first()));
        QVERIFY(
            control<QLabel>(*bench.window, "addressStatus")->text().contains(QStringLiteral("odrzucona")));
        QVERIFY(logTexts(EventKind::AddressChange).last().contains(QStringLiteral("odmowa")));

        control<QComboBox>(*bench.window, "toAddress")->setCurrentIndex(2);
        const int before = int(bench.sent.frames.size());
        QVERIFY(bench.run("changeButton"));
        const QList<QByteArray> frames = bench.sent.frames.mid(before);
        const QByteArray oneToThree = bus::buildFrame(1, bus::AddressChange(3));
        QCOMPARE(oneToThree.toHex(' ').toUpper(), QByteArray("5A 01 02 01 03 61"));
        QCOMPARE(frames.count(oneToThree), 1);
        QCOMPARE(control<QLabel>(*bench.window, "addressStatus")->text(),
                 QStringLiteral("Zegar odpowiada pod adresem 3, pod adresem 1 już nie."));
        QVERIFY(bench.spaced());

        // Now 3 is in use: a move onto it needs the installer's leave, which lets it through.
        control<QComboBox>(*bench.window, "fromAddress")->setCurrentIndex(1);
        control<QCheckBox>(*bench.window, "allowTaken")->setChecked(true);
        QVERIFY(bench.run("changeButton"));
        QVERIFY(bench.sent.frames.contains(bus::buildFrame(2, bus::AddressChange(3))));
        QVERIFY(!control<QCheckBox>(*bench.window, "allowTaken")->isChecked()); // for one change only
        QVERIFY2(
            control<QLabel>(*bench.window, "addressStatus")->text().contains(QStringLiteral("Pod adresem 3")),
            qPrintable(control<QLabel>(*bench.window, "addressStatus")->text()));
        QCOMPARE(bench.recorder.boxes().size(), 1);
    }

    // Once the console shows "ROZŁĄCZONY", no button of the window sends anything: each says so.
    void nothingSentWhileDisconnected() {
        ServiceBench bench(home.path());
        QVERIFY(bench.start({QStringLiteral("--clocks"), QStringLiteral("1")}));
        control<QPushButton>(*bench.form, "Button2")->click(); // STOP
        QTRY_VERIFY_WITH_TIMEOUT(!bench.form->isConnected(), Patience);
        for (const char* button : {"scanButton", "identifyButton", "changeButton"}) {
            control<QPushButton>(*bench.window, button)->click();
            QVERIFY(!bench.window->isBusy());
        }
        QTest::qWait(300);
        QVERIFY(bench.sent.frames.isEmpty());
        QCOMPARE(bench.recorder.boxes().size(), 3);
        for (const QString& box : bench.recorder.boxes())
            QVERIFY2(box.startsWith(QStringLiteral("error: Utracono połączenie")), qPrintable(box));
    }
};

CZAS_TEST_MAIN(TstServiceWindowE2E)
#include "tst_servicewindow_e2e.moc"
