// The real console against the real simulator over a serial port, the same test on both systems:
// on Linux over the simulator's virtual port, on Windows (under Wine) over a COM port that is the
// simulator's pseudo-terminal (see support/simulatedclocks.h). Both must give the clocks the
// same frames at the same 100 ms cadence, show their replies, and update firmware and change an
// address byte-exact through the port.
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "link/timing.h"
#include "maintenance/firmwarecampaignpanel.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/frametimes.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {
constexpr int Patience = 20000; // ms; only to catch a hang, generous for Wine
// How much later the simulator may read one frame than the one before, on a busy machine: a gap
// on the line may look this much shorter than the console made it. Under Wine on a loaded machine
// 43 ms was seen; frames sent back to back came at most 27 ms apart, so 40 ms still tells them.
// The exact bound is the one on when the console wrote each frame.
constexpr double ReadingJitterMs = 55;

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
// Runs `action` inside the next tick's opening event pass, as an operator's action whose event is
// waiting when the tick begins: the tick's queued call is posted first, then this.
void duringNextTick(TForm1& form, std::function<void()> action) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(control<QTimer>(form, "Timer"), &QTimer::timeout, &form, [once, action, &form] {
        QObject::disconnect(*once);
        // A timer of its own, due at once, rather than a queued call: the tick's event pass takes
        // in timers and the port's events, but not calls queued while another runs.
        auto* now = new QTimer(&form);
        now->setSingleShot(true);
        now->setInterval(0);
        QObject::connect(now, &QTimer::timeout, &form, [now, action] {
            now->deleteLater();
            action();
        });
        now->start();
    });
}

// The shortest gap between successive times, and where it ends.
template <typename T> std::pair<T, int> shortestGap(const QList<T>& times) {
    std::pair<T, int> shortest{std::numeric_limits<T>::max(), -1};
    for (int i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] < shortest.first)
            shortest = {times[i] - times[i - 1], i};
    return shortest;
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
        QVERIFY2(clocks->available(), "under Wine, run by CTest, whose fixture plays the simulator");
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
        QSignalSpy ticks(control<QTimer>(*form, "Timer"), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 20, Patience); // twenty ticks more to measure the cadence by
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            QVERIFY2(form->clockPanel(clock)->gauge() >= 4, qPrintable(QString::number(clock)));
            QVERIFY(clockControl<QLineEdit>(*form, "Z%1czas", clock)->text().contains(QLatin1Char(':')));
        }
        QCOMPARE(control<QLabel>(*form, "Z1Uzas")->text(), QStringLiteral("12,00 V"));
        QCOMPARE(control<QLabel>(*form, "Z2Uzas")->text(), QStringLiteral("11,42 V"));
        QCOMPARE(control<QLabel>(*form, "Z3Uzas")->text(), QStringLiteral("11,42 V"));
        QCOMPARE(control<QLabel>(*form, "Z4Uzas")->text(), QStringLiteral("9,50 V"));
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
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 5, Patience); // five ticks, each of which would report again
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY2(recorder->boxes().first().startsWith(
                     QStringLiteral("error: Utracono połączenie z portem %1: ").arg(clocks->portName())),
                 qPrintable(recorder->boxes().first()));
    }

    // However the window thread was held up, the frames on the line stay one poll period apart, less
    // the tolerance: a tick that comes late is skipped, and a frame sent outside the ticks waits
    // for its turn. Each row: what happens once polling runs. START is pressed just before a tick
    // is due, so that tick falls into START's 100 ms pause; the stall and the box begin inside a
    // tick's opening event pass (the operator's action waiting when the tick begins), and the box
    // is dismissed right after a tick inside it has sent; the address change is pressed right
    // after a poll went out.
    void framesKeepTheirSpacing_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("START") << QStringLiteral("start");
        QTest::newRow("a 400 ms stall of the window thread") << QStringLiteral("stall");
        QTest::newRow("a message box open for 450 ms") << QStringLiteral("box");
        QTest::newRow("an address change") << QStringLiteral("address");
    }
    void framesKeepTheirSpacing() {
        QFETCH(QString, event);
        // The blocking pauses block, as in the program.
        recorder->whileSleeping = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
        QVERIFY(clocks->start({}));
        std::unique_ptr<TForm1> form;
        FrameTimes sent;
        if (event == QLatin1String("start")) {
            // START pressed 95 ms after a tick, 5 ms before the next is due.
            form = std::make_unique<TForm1>(systemDeviceTable());
            auto* ports = control<QComboBox>(*form, "ComCombo");
            ports->setCurrentIndex(ports->findText(clocks->portName()));
            QVERIFY(ports->currentIndex() >= 0);
            form->bus().setObserver(&sent);
            duringNextTick(*form, [&] {
                QTimer::singleShot(95, Qt::PreciseTimer, form.get(),
                                   [&] { control<QPushButton>(*form, "Button_polacz")->click(); });
            });
            QTRY_VERIFY_WITH_TIMEOUT(form->isConnected(), Patience);
        } else {
            form = connectToTheClocks();
            QVERIFY(form);
            form->bus().setObserver(&sent);
            QTRY_VERIFY_WITH_TIMEOUT(sent.frames.size() >= 5, Patience);
        }
        recorder->shown.clear();

        const int framesBefore = static_cast<int>(sent.frames.size());
        bool happened = event == QLatin1String("start");
        bool pressed = false;
        if (event == QLatin1String("stall")) {
            duringNextTick(*form, [&] {
                QThread::msleep(400);
                happened = true;
            });
        } else if (event == QLatin1String("box")) {
            recorder->whileShown = [&](const QString&) {
                // The box's own event loop, for 450 ms and until the next tick inside it has sent.
                QEventLoop box;
                QElapsedTimer open;
                open.start();
                sent.onFrame = [&](const QByteArray&) {
                    if (open.elapsed() >= 450)
                        QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
                };
                QTimer::singleShot(Patience, &box, &QEventLoop::quit);
                box.exec();
                sent.onFrame = nullptr;
                happened = true;
            };
            duringNextTick(*form, [&] { control<QAction>(*form, "Zapiszustawienia1")->trigger(); });
        } else if (event == QLatin1String("address")) {
            sent.onFrame = [&](const QByteArray&) {
                if (std::exchange(pressed, true))
                    return;
                QMetaObject::invokeMethod(
                    form.get(),
                    [&] {
                        auto window = form->addressWindow();
                        window->show();
                        control<QComboBox>(*window, "TerazAdres")->setCurrentIndex(3); // clock 4 keeps
                        control<QComboBox>(*window, "NowyAdres")->setCurrentIndex(3);  // its address
                        QTest::mouseClick(control<QPushButton>(*window, "Button1"), Qt::LeftButton);
                        happened = true;
                    },
                    Qt::QueuedConnection);
            };
        }
        QTRY_VERIFY_WITH_TIMEOUT(happened, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(sent.frames.size() >= framesBefore + 10, Patience);
        control<QTimer>(*form, "Timer")->stop();
        form->bus().setObserver(nullptr);
        if (event == QLatin1String("box"))
            QCOMPARE(recorder->boxes().size(), 1); // the settings saved
        else
            QVERIFY(recorder->boxes().isEmpty());

        // Where the console began to write each frame: never sooner than MinFrameSpacingMs after
        // the one before.
        const auto [shortest, at] = shortestGap(sent.began);
        QVERIFY2(shortest >= qint64(MinFrameSpacingMs) * 1'000'000,
                 qPrintable(QStringLiteral("%1 ms between frames %2 and %3 (%4, %5)")
                                .arg(shortest / 1e6)
                                .arg(at - 1)
                                .arg(at)
                                .arg(hexOf(sent.frames.value(at - 1)), hexOf(sent.frames.value(at)))));

        // On the line, as the clocks heard them: the same, but for how late the simulator read each.
        // Every frame the console wrote reached the clocks, the polls in their rotation.
        QTRY_COMPARE_WITH_TIMEOUT(receivedFrames(clocks->trace()).size(), sent.frames.size(), Patience);
        QStringList written;
        for (const QByteArray& frame : sent.frames)
            written << hexOf(frame);
        QCOMPARE(receivedFrames(clocks->trace()), written);
        const auto [shortestOnLine, atOnLine] = shortestGap(receivedFrameStarts(clocks->trace()));
        qInfo("shortest gap: %.2f ms as written, %.2f ms on the line", shortest / 1e6, shortestOnLine);
        QVERIFY2(shortestOnLine >= MinFrameSpacingMs - ReadingJitterMs,
                 qPrintable(
                     QStringLiteral("%1 ms on the line before frame %2").arg(shortestOnLine).arg(atOnLine)));
        int polled = 0;
        for (const QString& frame : written) {
            const int clock = clockPolledBy(frame);
            if (clock == 0)
                continue; // the time of day, the address change
            QVERIFY2(polled == 0 || clock == polled % bus::ClockCount + 1, qPrintable(frame));
            polled = clock;
        }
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

    // The firmware campaign through the port: its checks (polls through the ticks) and its transfer
    // reach the clock, which stores the image byte for byte and answers again afterwards.
    void firmwareCampaign() {
        QVERIFY(clocks->start({}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        const QByteArray image = testImage(1000);
        auto panel = form->firmwareCampaignPanel();
        panel->show();
        QVERIFY(panel->readFile(writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(image))));
        control<QCheckBox>(*panel, "clock3")->setChecked(true);
        recorder->shown.clear();
        QTest::mouseClick(control<QPushButton>(*panel, "startButton"), Qt::LeftButton);
        QCOMPARE(recorder->boxes(), (QStringList{"beep", "warning: NIE WYŁĄCZAJ ZEGARÓW Z ZASILANIA"}));
        QCOMPARE(panel->campaign().summary(),
                 QStringLiteral("Zegar nr 3: zaktualizowany, odpowiada po aktualizacji."));

        QTRY_COMPARE_WITH_TIMEOUT(QDir(clocks->images()).entryList(QDir::Files).size(), 1, Patience);
        const QFileInfo stored = QDir(clocks->images()).entryInfoList(QDir::Files).first();
        QVERIFY(stored.fileName().startsWith(QStringLiteral("clock3-")));
        QCOMPARE(fileContents(stored.filePath()), asLoaded(image));
    }

    // The line goes while a firmware image is on it, and new clocks take the same port at once:
    // the transfer ends with one report of the loss and one box that says how far it got, and
    // nothing goes out on the port that came back, nor is it opened.
    void firmwareUpdateLineLost() {
        QVERIFY(clocks->start({}));
        auto form = connectToTheClocks();
        QVERIFY(form);
        const QByteArray image = testImage(500); // eight blocks
        auto window = form->firmwareWindow();
        window->show();
        recorder->nextFile = writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(image));
        window->Button1Click();
        recorder->shown.clear();
        FrameTimes sent;
        form->bus().setObserver(&sent);
        bool replugged = false;
        sent.onFrame = [&](const QByteArray& frame) {
            if (frame.startsWith(QByteArray::fromHex("5a654103")) && !std::exchange(replugged, true))
                replugged = clocks->start({}); // the first simulator ends, a new one on its port
        };
        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);
        sent.onFrame = nullptr;
        QVERIFY(replugged);

        QVERIFY(window->isVisible());
        QSignalSpy ticks(control<QTimer>(*form, "Timer"), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 5, Patience); // five ticks
        const QStringList boxes = recorder->boxes();
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.mid(0, 2), (QStringList{"beep", "warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA"}));
        QVERIFY2(boxes[2].startsWith(
                     QStringLiteral("error: Utracono połączenie z portem %1").arg(clocks->portName())),
                 qPrintable(boxes[2]));
        QVERIFY2(boxes[3].startsWith(
                     QStringLiteral("error: Aktualizacja firmware przerwana: utracono połączenie z "
                                    "portem COM.\nZegar potwierdził bloki: 3 z 8.")),
                 qPrintable(boxes[3]));
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        QVERIFY(!form->comPort().Connected());
        form->bus().setObserver(nullptr);
        window.reset();
        form.reset();
        clocks->end(); // completes its trace
        QCOMPARE(receivedFrames(clocks->trace()), QStringList{});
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
        QCOMPARE(control<QLineEdit>(*form, "Z4czas")->text(), QString());

        auto window = form->addressWindow();
        window->show();
        control<QComboBox>(*window, "TerazAdres")->setCurrentIndex(2);
        control<QComboBox>(*window, "NowyAdres")->setCurrentIndex(3);
        QTest::mouseClick(control<QPushButton>(*window, "Button1"), Qt::LeftButton);
        QVERIFY(recorder->boxes().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(4)->gauge() >= 3, Patience);
        QVERIFY(control<QLineEdit>(*form, "Z4czas")->text().contains(QLatin1Char(':')));
        QCOMPARE(control<QLabel>(*form, "Z4Uzas")->text(), QStringLiteral("10,50 V"));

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
