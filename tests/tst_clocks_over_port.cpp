// The real console against the real simulator over a serial port, the same test on both systems:
// on Linux over the simulator's virtual port, on Windows (under Wine) over a COM port that is the
// simulator's pseudo-terminal (see support/simulatedclocks.h). Both must give the clocks the
// same frames at the same 100 ms cadence, show their replies, and update firmware and change an
// address byte-exact through the port.
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int Patience = 20000; // ms; only to catch a hang, generous for Wine

// A fresh console's poll of a clock: count down, brightness 3, display on.
QString pollOf(int clock) {
    return hexOf(bus::buildFrame(static_cast<quint8>(clock), bus::SettingsPoll(0xE0)));
}
// The clock a fresh console's poll goes to; 0 when it is no such poll.
int clockPolledBy(const QString& frame) {
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (pollOf(clock) == frame)
            return clock;
    return 0;
}
} // namespace

class TstClocksOverPort : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<SimulatedClocks> clocks;

    // The main window, connected by the operator's START to the simulator's port, picked in the
    // list of the PC's serial ports.
    std::unique_ptr<TForm1> connectToTheClocks() {
        auto form = std::make_unique<TForm1>(systemDeviceTable());
        recorder->shown.clear(); // no settings file yet: the start-up's box is no concern here
        auto* ports = control<QComboBox>(*form, "ComCombo");
        const int listed = ports->findText(clocks->portName());
        if (listed < 0) {
            qWarning("the port %s is not in the list", qPrintable(clocks->portName()));
            return nullptr;
        }
        ports->setCurrentIndex(listed);
        control<QPushButton>(*form, "Button_polacz")->click();
        return form->isConnected() ? std::move(form) : nullptr;
    }

private slots:
    void initTestCase() {
        clocks = std::make_unique<SimulatedClocks>(home.path());
        QVERIFY2(clocks->available(), "under Wine, run by scripts/windows.sh");
    }
    void init() { recorder = std::make_unique<RecordingPrompts>(); }
    void cleanup() {
        clocks->end();
        recorder.reset();
    }

    // Four clocks polled in rotation on the console's 100 ms timer, each reply shown in its panel;
    // ending the simulator is one lost-line report.
    void fourClocksPolledAtTheLinesCadence() {
        QVERIFY(clocks->start({QStringLiteral("--volts"), QStringLiteral("12.0,11.42,11.42,9.5")}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(4)->gauge() >= 5, Patience);
        QTest::qWait(2000); // twenty ticks more to measure the cadence by
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            QVERIFY2(form->clockPanel(clock)->gauge() >= 4, qPrintable(QString::number(clock)));
            QVERIFY(form->clockPanel(clock)->czas->text().contains(QLatin1Char(':')));
        }
        QCOMPARE(form->clockPanel(1)->uzas->text(), QStringLiteral("12,00 V"));
        QCOMPARE(form->clockPanel(2)->uzas->text(), QStringLiteral("11,42 V"));
        QCOMPARE(form->clockPanel(3)->uzas->text(), QStringLiteral("11,42 V"));
        QCOMPARE(form->clockPanel(4)->uzas->text(), QStringLiteral("9,50 V"));
        QVERIFY(recorder->boxes().isEmpty());

        // The clocks heard the polls in rotation, each followed by its clock's reply, one frame
        // every 100 ms.
        QList<double> received;
        int polled = 0; // the clock last polled
        for (const SimTraceEntry& entry : readSimTrace(clocks->trace())) {
            if (entry.direction == QStringLiteral("tx"))
                QVERIFY2(entry.text.startsWith(QStringLiteral("clock %1 replies").arg(polled)),
                         qPrintable(entry.text));
            if (entry.direction != QStringLiteral("rx"))
                continue;
            received << entry.ms;
            if (entry.hex.startsWith(QStringLiteral("5A FF 06 "))) // the time of day, every 6 s
                continue;
            // The first poll may go to any clock; from there on the rotation.
            const int next = polled % bus::ClockCount + 1;
            QVERIFY2(polled == 0 || entry.hex == pollOf(next), qPrintable(entry.hex));
            polled = clockPolledBy(entry.hex);
            QVERIFY2(polled > 0, qPrintable(entry.hex));
        }
        QVERIFY2(received.size() >= 25, qPrintable(QString::number(received.size())));
        QList<double> gaps;
        for (int i = 1; i < received.size(); ++i)
            gaps << received[i] - received[i - 1];
        std::sort(gaps.begin(), gaps.end());
        const double median = gaps[gaps.size() / 2];
        QVERIFY2(median > 85 && median < 120, qPrintable(QStringLiteral("median %1 ms").arg(median)));
        QVERIFY2(gaps.last() < 1000, qPrintable(QStringLiteral("longest %1 ms").arg(gaps.last())));

        clocks->end();
        QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(*form, "Edit_status")->text(),
                                  QStringLiteral("ROZŁĄCZONY"), Patience);
        QTest::qWait(500); // five ticks, each of which would report again
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY2(recorder->boxes().first().startsWith(
                     QStringLiteral("error: Utracono połączenie z portem %1: ").arg(clocks->portName())),
                 qPrintable(recorder->boxes().first()));
    }

    // A firmware image sent through the port arrives whole: the clock's loader stores it byte for
    // byte, and the clock is polled again afterwards.
    void firmwareUpdate() {
        QVERIFY(clocks->start({}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        const QByteArray image = testImage(2000);
        auto window = form->firmwareWindow();
        window->show();
        recorder->nextFile = writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(image));
        window->Button1Click();
        recorder->shown.clear();
        control<QRadioButton>(*window, "Radio2")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);
        QCOMPARE(recorder->boxes(), (QStringList{"beep", "warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA",
                                                 "information: Aktualizacja zakonczona"}));

        QTRY_COMPARE_WITH_TIMEOUT(QDir(clocks->images()).entryList(QDir::Files).size(), 1, Patience);
        const QFileInfo stored = QDir(clocks->images()).entryInfoList(QDir::Files).first();
        QVERIFY(stored.fileName().startsWith(QStringLiteral("clock2-")));
        QCOMPARE(fileContents(stored.filePath()), asLoaded(image));

        const QStringList frames = receivedFrames(clocks->trace());
        const int enter = frames.indexOf(hexOf(bus::buildFrame(2, bus::FirmwareEnter())));
        QVERIFY(enter >= 0);
        const int blocks = bus::firmwareBlockCount(image.size());
        for (int k = 0; k < blocks; ++k)
            QCOMPARE(frames.value(enter + 1 + k),
                     hexOf(bus::buildFrame(
                         bus::FirmwareBlockAddress,
                         bus::FirmwareBlock(static_cast<quint8>(k), bus::firmwareBlockBytes(image, k)))));
        QCOMPARE(frames.value(enter + 1 + blocks),
                 hexOf(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd())));
    }

    // Each block goes once its "!" has been taken in, not at the next tick: with the poll timer
    // stopped, nothing but the receive event can end the wait for an acknowledgement. A watchdog,
    // restarted by every byte that comes, fires only when a wait has hung for seconds; firing, it
    // wakes the wait and starts the ticks again, so a hung transfer still ends, and is counted.
    void acknowledgementEndsTheWaitWithoutATick() {
        QVERIFY(clocks->start({}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        const QByteArray image = testImage(3 * bus::FirmwareBlockSize);
        auto window = form->firmwareWindow();
        window->show();
        recorder->nextFile = writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(image));
        window->Button1Click();
        recorder->shown.clear();

        auto* ticks = control<QTimer>(*form, "Timer");
        ticks->stop();
        int hungWaits = 0;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        watchdog.setInterval(3000);
        connect(&watchdog, &QTimer::timeout, [&] {
            ++hungWaits;
            ticks->start();
        });
        connect(&form->comPort(), &SerialPort::RxChar, &watchdog, qOverload<>(&QTimer::start));
        watchdog.start();
        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);
        watchdog.stop();

        QCOMPARE(hungWaits, 0);
        QCOMPARE(recorder->boxes(), (QStringList{"beep", "warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA",
                                                 "information: Aktualizacja zakonczona"}));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(clocks->images()).entryList(QDir::Files).size(), 1, Patience);
        QCOMPARE(fileContents(QDir(clocks->images()).entryInfoList(QDir::Files).first().filePath()),
                 asLoaded(image));
    }

    // Clock 3 given the free address 4 through the port: the clock takes it and answers there, with
    // its own supply voltage.
    void addressChange() {
        QVERIFY(clocks->start({QStringLiteral("--clocks"), QStringLiteral("1,2,3"), QStringLiteral("--volts"),
                               QStringLiteral("12.0,12.0,10.5")}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(3)->gauge() >= 3, Patience);
        QCOMPARE(form->clockPanel(4)->czas->text(), QString());

        auto window = form->addressWindow();
        window->show();
        control<QComboBox>(*window, "TerazAdres")->setCurrentIndex(2);
        control<QComboBox>(*window, "NowyAdres")->setCurrentIndex(3);
        QTest::mouseClick(control<QPushButton>(*window, "Button1"), Qt::LeftButton);
        QVERIFY(recorder->boxes().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(4)->gauge() >= 3, Patience);
        QVERIFY(form->clockPanel(4)->czas->text().contains(QLatin1Char(':')));
        QCOMPARE(form->clockPanel(4)->uzas->text(), QStringLiteral("10,50 V"));

        // In the trace: the change heard, then clock 4 answering, which it never did before.
        const QString change = hexOf(bus::buildFrame(3, bus::AddressChange(4)));
        bool changed = false;
        int answersAt4 = 0;
        for (const SimTraceEntry& entry : readSimTrace(clocks->trace())) {
            if (entry.direction == QStringLiteral("rx") && entry.hex == change)
                changed = true;
            if (entry.direction == QStringLiteral("tx") &&
                entry.text.startsWith(QStringLiteral("clock 4 replies"))) {
                QVERIFY2(changed, "clock 4 answered before the change");
                ++answersAt4;
            }
        }
        QVERIFY(changed);
        QVERIFY(answersAt4 >= 1);
    }
};

CZAS_TEST_MAIN(TstClocksOverPort)
#include "tst_clocks_over_port.moc"
