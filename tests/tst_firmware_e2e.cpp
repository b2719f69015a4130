#include "bus/frame.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "maintenance/ustawienia.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/frametimes.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/simtrace.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

const QString Warning = QStringLiteral("warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA");
const QString LostDuringTransfer =
    QStringLiteral("error: Aktualizacja firmware przerwana: utracono połączenie z portem COM.\n");

// The blocks the loader received and acknowledged, in the trace's order: "rx k" for a sending of
// block k, "ack k" for its "!" put on the line, "end" for FirmwareEnd.
QStringList loaderExchange(const QString& traceFile) {
    QStringList exchange;
    const QString end = hexOf(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd()));
    const QRegularExpression acknowledges(QStringLiteral("^clock \\d+ acknowledges block (\\d+)"));
    for (const SimTraceEntry& entry : readSimTrace(traceFile)) {
        if (entry.direction == QStringLiteral("rx") && entry.hex.startsWith(QStringLiteral("5A 65 41 ")))
            exchange << QStringLiteral("rx %1").arg(entry.hex.mid(9, 2).toInt(nullptr, 16));
        else if (entry.direction == QStringLiteral("rx") && entry.hex == end)
            exchange << QStringLiteral("end");
        else if (const auto match = acknowledges.match(entry.text);
                 entry.direction == QStringLiteral("tx") && match.hasMatch())
            exchange << QStringLiteral("ack %1").arg(match.captured(1));
    }
    return exchange;
}

} // namespace

// The real console, its firmware window and the real transfer code, against the simulated clocks'
// loader on a pseudo-terminal at the line's own pace.
class TstFirmwareE2E : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;

    QString imagesFolder() const { return home.path() + QStringLiteral("/images"); }
    QString traceFile() const { return home.path() + QStringLiteral("/trace.json"); }

    std::unique_ptr<SimProcess> startSimulator(const QStringList& options) {
        QDir(imagesFolder()).removeRecursively();
        QFile::remove(traceFile());
        return std::make_unique<SimProcess>(QStringLiteral("clocksim"),
                                            QStringList{QStringLiteral("--firmware-out"), imagesFolder(),
                                                        QStringLiteral("--trace-json"), traceFile()} +
                                                options);
    }

    std::unique_ptr<TForm1> connectTo(const SimProcess& sim) {
        auto form = std::make_unique<TForm1>(systemDeviceTable());
        if (!sim.isReady() ||
            control<QComboBox>(*form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
            return nullptr;
        control<QPushButton>(*form, "Button_polacz")->click();
        return form->comPort().Connected() ? std::move(form) : nullptr;
    }

    // The firmware window as the menu opens it, shown, with a firmware file of `image` chosen.
    std::unique_ptr<TFUstawienia> openFirmwareWindow(TForm1& form, const QByteArray& image) {
        auto window = form.firmwareWindow();
        window->show();
        recorder->nextFile = writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(image));
        window->Button1Click();
        recorder->shown.clear();
        return window;
    }

    QStringList writtenImages() const { return QDir(imagesFolder()).entryList(QDir::Files); }

private slots:
    void init() { recorder = std::make_unique<RecordingPrompts>(); }
    void cleanup() { recorder.reset(); }

    // Each row: the simulator's faults, the clock chosen and its display mode, the image size,
    // whether the update succeeds, and how many block frames reach the line (resends included).
    void updatesTheClock_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("clock");
        QTest::addColumn<bool>("realTimeClock");
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("blockFrames");

        QTest::newRow("largest image, every block acknowledged")
            << QStringList{} << 1 << false << 8188 << true << 128;
        QTest::newRow("two acknowledgements lost, two resends")
            << QStringList{QStringLiteral("--drop-ack"), QStringLiteral("3,7")} << 2 << false << 1000 << true
            << 18;
        QTest::newRow("three acknowledgements lost")
            << QStringList{QStringLiteral("--drop-acks-total"), QStringLiteral("3")} << 1 << false << 1000
            << false << 3;
        QTest::newRow("clock 3 showing the real-time clock")
            << QStringList{} << 3 << true << 300 << true << 5;
    }
    void updatesTheClock() {
        QFETCH(QStringList, faults);
        QFETCH(int, clock);
        QFETCH(bool, realTimeClock);
        QFETCH(int, imageSize);
        QFETCH(bool, succeeds);
        QFETCH(int, blockFrames);

        auto sim = startSimulator(faults);
        auto form = connectTo(*sim);
        QVERIFY(form);
        form->state().RtcMode[clock] = realTimeClock ? 1 : 0;
        const QByteArray image = testImage(imageSize);
        auto window = openFirmwareWindow(*form, image);
        QVERIFY(control<QPushButton>(*window, "ButtonStart")->isEnabled());
        control<QRadioButton>(*window, QStringLiteral("Radio%1").arg(clock))->setChecked(true);

        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);

        const QStringList expectedBoxes =
            succeeds ? QStringList{"beep", Warning, "information: Aktualizacja zakonczona"}
                     : QStringList{"beep", Warning, "beep", "error: Brak odpowiedzi, aktualizacja nieudana"};
        QCOMPARE(recorder->boxes(), expectedBoxes);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->transferring());
        QCOMPARE(int(form->state().PollingEnabled), 1);
        control<QTimer>(*form, "Timer")->stop(); // no polls after the update in the trace

        if (succeeds) {
            QTRY_COMPARE_WITH_TIMEOUT(writtenImages().size(), 1, 10000);
            QVERIFY(writtenImages().first().startsWith(QStringLiteral("clock%1-").arg(clock)));
            QFile written(imagesFolder() + QLatin1Char('/') + writtenImages().first());
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), asLoaded(image));
        }
        window.reset();
        form.reset();
        sim.reset(); // ends the simulator, which completes its trace

        const QStringList frames = receivedFrames(traceFile());
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.first(),
                 hexOf(bus::buildFrame(bus::clockAddress(clock, realTimeClock), bus::FirmwareEnter())));
        int blocks = 0;
        for (const QString& frame : frames.mid(1, frames.size() - (succeeds ? 2 : 1))) {
            QVERIFY2(frame.startsWith(QStringLiteral("5A 65 41 ")), qPrintable(frame));
            ++blocks;
        }
        QCOMPARE(blocks, blockFrames);
        if (succeeds)
            QCOMPARE(frames.last(), hexOf(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd())));
        else
            QVERIFY(writtenImages().isEmpty());
    }

    // A clock that takes about as long as the acknowledgement time-out, or longer, to take a block
    // (--flash-ms): each block is sent again and both sendings are answered. Every "!" a block
    // accepts was sent after it: all the "!"s of a block are on the line before the next block
    // (or FirmwareEnd) goes. The stored image is exact, or the update reports failure. Each row:
    // the flash time and whether the update succeeds.
    void slowClock_data() {
        QTest::addColumn<int>("flashMs");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("1000 ms, the time-out") << 1000 << true;
        QTest::newRow("1100 ms") << 1100 << true;
        QTest::newRow("1500 ms") << 1500 << true;
        // Block 0 sent three times, the budget spent on it: block 1's time-out gives up.
        QTest::newRow("2500 ms") << 2500 << false;
    }
    void slowClock() {
        QFETCH(int, flashMs);
        QFETCH(bool, succeeds);
        auto sim = startSimulator({QStringLiteral("--flash-ms"), QString::number(flashMs)});
        auto form = connectTo(*sim);
        QVERIFY(form);
        const QByteArray image = testImage(100); // two blocks
        auto window = openFirmwareWindow(*form, image);
        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);
        QCOMPARE(recorder->boxes(),
                 succeeds ? (QStringList{"beep", Warning, "information: Aktualizacja zakonczona"})
                          : (QStringList{"beep", Warning, "beep",
                                         "error: Brak odpowiedzi, aktualizacja nieudana"}));
        control<QTimer>(*form, "Timer")->stop();
        if (succeeds) {
            QTRY_COMPARE_WITH_TIMEOUT(writtenImages().size(), 1, 10000);
            QFile written(imagesFolder() + QLatin1Char('/') + writtenImages().first());
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), asLoaded(image));
        }
        QTest::qWait(flashMs + 200); // the last "!"s the clock still owes
        window.reset();
        form.reset();
        sim.reset();

        const QStringList exchange = loaderExchange(traceFile());
        QMap<int, int> sendings;
        QMap<int, int> acknowledgements;
        for (int i = 0; i < exchange.size(); ++i) {
            const QStringList what = exchange[i].split(QLatin1Char(' '));
            const int block = what.value(1).toInt();
            if (what[0] == QLatin1String("ack")) {
                ++acknowledgements[block];
                continue;
            }
            // The first sending of the next block, or the end: the block before has had all its
            // "!"s by now.
            const int before = what[0] == QLatin1String("end") ? int(sendings.size()) - 1 : block - 1;
            if ((what[0] == QLatin1String("end") || sendings.value(block) == 0) && before >= 0)
                QVERIFY2(acknowledgements.value(before) == sendings.value(before),
                         qPrintable(QStringLiteral("%1 went while block %2 had %3 of %4 \"!\": %5")
                                        .arg(exchange[i])
                                        .arg(before)
                                        .arg(acknowledgements.value(before))
                                        .arg(sendings.value(before))
                                        .arg(exchange.join(QStringLiteral(", ")))));
            if (what[0] == QLatin1String("rx"))
                ++sendings[block];
        }
        QVERIFY2(sendings.value(0) >= 2,
                 qPrintable(exchange.join(QStringLiteral(", ")))); // block 0 was resent
        QCOMPARE(exchange.contains(QStringLiteral("end")), succeeds);
        if (!succeeds)
            QVERIFY(writtenImages().isEmpty());
    }

    // The line is lost at some point of a transfer and a new simulator takes the same name, as an
    // adapter plugged back in: nothing goes out on it, the loss is reported once, the transfer
    // says how far it got, and the console stays disconnected with its port closed. Each row: when
    // the line goes, and how far the transfer got (the end of its box).
    void lineLostAndPortBack_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("howFar");
        const QString restart = QStringLiteral("\nZegar może czekać w trybie ładowania: połącz się ponownie "
                                               "przyciskiem START i uruchom aktualizację od początku.");
        QTest::newRow("while the warning box is up")
            << "warning box" << QStringLiteral("Do zegara nic nie zostało wysłane.");
        QTest::newRow("during the loader's start pause")
            << "loader pause" << QStringLiteral("Zegar potwierdził bloki: 0 z 8.") + restart;
        QTest::newRow("just after block 3 went")
            << "block 3" << QStringLiteral("Zegar potwierdził bloki: 3 z 8.") + restart;
        QTest::newRow("during the pause before the end")
            << "end pause"
            << QStringLiteral("Zegar potwierdził bloki: 8 z 8. Nie wysłano zakończenia aktualizacji.") +
                   restart;
    }
    void lineLostAndPortBack() {
        QFETCH(QString, when);
        QFETCH(QString, howFar);
        auto sim = startSimulator({});
        auto form = connectTo(*sim);
        QVERIFY(form);
        auto window = openFirmwareWindow(*form, testImage(500)); // eight blocks
        const QString secondTrace = home.path() + QStringLiteral("/second.json");
        QFile::remove(secondTrace);
        std::unique_ptr<SimProcess> second;
        // The first simulator ends, and a second one takes its name.
        const auto replugged = [&] {
            sim.reset();
            second = std::make_unique<SimProcess>(QStringLiteral("clocksim"),
                                                  QStringList{QStringLiteral("--trace-json"), secondTrace});
            QVERIFY(second->isReady());
        };
        recorder->whileShown = [&](const QString& text) {
            if (when != QLatin1String("warning box") ||
                text != Warning.mid(QStringLiteral("warning: ").size()))
                return;
            replugged();
            // The box's own event loop runs while it is up: the console finds the line gone.
            QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(*form, "Edit_status")->text(),
                                      QStringLiteral("ROZŁĄCZONY"), 5000);
        };
        int pauses = 0;
        recorder->whileSleeping = [&](int ms) {
            if (ms != 2000)
                return;
            ++pauses;
            if ((when == QLatin1String("loader pause") && pauses == 1) ||
                (when == QLatin1String("end pause") && pauses == 2))
                replugged();
        };
        FrameTimes sent;
        form->bus().setObserver(&sent);
        sent.onFrame = [&](const QByteArray& frame) {
            if (when == QLatin1String("block 3") && frame.startsWith(QByteArray::fromHex("5a654103")))
                replugged();
        };

        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);
        sent.onFrame = nullptr;
        QVERIFY(second);

        QVERIFY(window->isVisible());
        QVERIFY(!window->transferring());
        const QStringList boxes = recorder->boxes();
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.mid(0, 2), (QStringList{"beep", Warning}));
        QVERIFY2(boxes[2].startsWith(QStringLiteral("error: Utracono połączenie z portem clocksim")),
                 qPrintable(boxes[2]));
        QCOMPARE(boxes[3], LostDuringTransfer + howFar);
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        QVERIFY(!form->comPort().Connected());

        window->close();
        QTest::qWait(500); // five ticks
        QCOMPARE(recorder->boxes().size(), 4);
        QVERIFY(!form->comPort().Connected());
        form->bus().setObserver(nullptr);
        window.reset();
        form.reset();
        second.reset(); // completes its trace
        QCOMPARE(receivedFrames(secondTrace), QStringList{});
    }

    // The adapter unplugged in the middle of a transfer: the transfer ends where it stood with one
    // report, the window stays until it is closed, and closing it leaves the console disconnected
    // and polling off, so nothing tries the lost port again.
    void lineLostDuringTheTransfer() {
        auto sim = startSimulator({QStringLiteral("--hangup-after-bytes"), QStringLiteral("3000")});
        auto form = connectTo(*sim);
        QVERIFY(form);
        auto window = openFirmwareWindow(*form, testImage(8188));

        QTest::mouseClick(control<QPushButton>(*window, "ButtonStart"), Qt::LeftButton);

        QVERIFY(!window->transferring());
        QVERIFY(window->isVisible());
        QVERIFY(control<QPushButton>(*window, "Button1")->isEnabled());
        // The port reports the loss once, and the transfer says how far it got.
        QCOMPARE(recorder->boxes().size(), 4);
        QCOMPARE(recorder->boxes().mid(0, 2), (QStringList{"beep", Warning}));
        QVERIFY2(
            recorder->boxes()[2].startsWith(QStringLiteral("error: Utracono połączenie z portem clocksim")),
            qPrintable(recorder->boxes()[2]));
        QVERIFY2(recorder->boxes()[3].startsWith(LostDuringTransfer +
                                                 QStringLiteral("Zegar potwierdził bloki: ")) &&
                     recorder->boxes()[3].contains(QStringLiteral(" z 128.")),
                 qPrintable(recorder->boxes()[3]));

        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(int(form->state().PollingEnabled), 0);
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        QTest::qWait(300); // three ticks, each of which would poll if polling were back on
        QCOMPARE(recorder->boxes().size(), 4);
        QVERIFY(writtenImages().isEmpty());

        // The line went while blocks were on it, not before the transfer began.
        window.reset();
        form.reset();
        sim.reset();
        const QStringList frames = receivedFrames(traceFile());
        QVERIFY(frames.size() > 2 && frames.size() < 129);
    }
};

CZAS_TEST_MAIN(TstFirmwareE2E)
#include "tst_firmware_e2e.moc"
