#include "bus/frame.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "link/clockbus.h"
#include "link/pollscheduler.h"
#include "link/serialport.h"
#include "maintenance/ustawienia.h"
#include "settings/fileaccess.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/hex.h"
#include "support/oddfiles.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A clock answers a block once its frame (69 bytes, about 36 ms at 19200 baud) has crossed the
// line and it has taken the block.
constexpr int AnswerMs = 40;

// The receive event of a lone "!", AnswerMs from now, for a test that plays the line itself.
void acknowledgeLater(ConsoleState& state) {
    QTimer::singleShot(AnswerMs, [&state] {
        state.LastRxTime = monotonicNanos();
        state.LastRxByte = '!';
    });
}

// The window thread's 100 ms tick, quicker: it counts the acknowledgement wait down.
class Ticks {
public:
    explicit Ticks(ConsoleState& state) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&state] { planTick(state, [](int) { return false; }); });
        timer.start();
    }
    QTimer timer;
};

} // namespace

class TstFirmwareWindow : public QObject {
    Q_OBJECT
    TempHome home;

    // A file of the test's home, for the window's file dialog to give.
    QString homeFile(const QString& name, const QByteArray& bytes) {
        return writeFile(home.path() + QLatin1Char('/') + name, bytes);
    }

private slots:
    // Each row: the files chosen in turn ("-" cancels the dialog, "missing" names no file), then
    // whether "Start" is enabled and the boxes shown by the last choice ("*": not compared).
    void startOnlyForTheFileChosenLast_data() {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<QStringList>("boxes");
        const QStringList crc{"beep", "error: Bląd CRC pliku konfiguracji"};
        QTest::newRow("a good file") << QStringList{"good"} << true << QStringList{};
        QTest::newRow("bad check byte after a good file") << QStringList{"good", "crc"} << false << crc;
        QTest::newRow("wrong magic after a good file")
            << QStringList{"good", "magic"} << false << QStringList{"error: Zly format pliku"};
        QTest::newRow("empty image after a good file")
            << QStringList{"good", "empty"} << false
            << QStringList{"error: Plik nie zawiera obrazu firmware"};
        QTest::newRow("a file of 0 bytes after a good file")
            << QStringList{"good", "nothing"} << false << QStringList{"error: Plik jest pusty (0 bajtów)"};
        QTest::newRow("too large after a good file")
            << QStringList{"good", "large"} << false << QStringList{"*"};
        QTest::newRow("a good file after a refused one")
            << QStringList{"crc", "good"} << true << QStringList{};
        QTest::newRow("cancelled after a good file") << QStringList{"good", "-"} << true << QStringList{};
    }
    void startOnlyForTheFileChosenLast() {
        QFETCH(QStringList, choices);
        QFETCH(bool, startEnabled);
        QFETCH(QStringList, boxes);

        const QMap<QString, QByteArray> files{
            {"good", firmwareFile(testImage(100))},
            {"crc", firmwareFile(testImage(100), "zfr", true)},
            {"magic", firmwareFile(testImage(100), "zcf")},
            {"empty", firmwareFile({})},
            {"large", firmwareFile(testImage(9000))},
            {"nothing", QByteArray()},
        };
        ConsoleState state;
        FileBuffer buffer;
        RecordingPrompts prompts;
        TFUstawienia window(
            state, [](quint8, const QByteArray&) {}, buffer);
        QString lastPath;
        for (const QString& choice : choices) {
            prompts.shown.clear();
            prompts.nextFile = choice == "-" ? QString() : homeFile(choice + ".zfr", files[choice]);
            if (choice != "-")
                lastPath = prompts.nextFile;
            window.Button1Click();
        }
        QCOMPARE(prompts.lastFilter, QStringLiteral("zfr (*.zfr)"));
        QCOMPARE(control<QPushButton>(window, "ButtonStart")->isEnabled(), startEnabled);
        QCOMPARE(control<QLabel>(window, "LabelNazwaPliku")->toolTip(), QDir::toNativeSeparators(lastPath));
        QVERIFY(
            control<QLabel>(window, "LabelNazwaPliku")->text().startsWith(QFileInfo(lastPath).fileName()));
        QCOMPARE(int(state.FirmwareSize), int(files[QFileInfo(lastPath).baseName()].size() & 0xFFFF));
        if (boxes != QStringList{"*"})
            QCOMPARE(prompts.boxes(),
                     (QStringList{"open file"} + (choices.last() == "-" ? QStringList{} : boxes)));
    }

    // The chosen file's label keeps its place and one line in the window's fixed size: the file's
    // name first, then as much of its folder as fits, cut in the middle, in the system's notation;
    // the whole path is the label's tooltip.
    void chosenFileShowsItsNameFirst_data() {
        QTest::addColumn<QString>("folder"); // below the test's home
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // a regular expression over the label's text; %1: separator
        QTest::newRow("a short path") << "fw"
                                      << "zegar.zfr"
                                      << "^zegar\\.zfr — .*%1fw$";
        QTest::newRow("a long folder") << "Oprogramowanie zegarów/wersja 2.8 z dnia 2024-05-01"
                                       << "zegar-v2.8.zfr"
                                       << "^zegar-v2\\.8\\.zfr — .+….*01$";
        QTest::newRow("a name longer than the room")
            << "fw" << QStringLiteral("zegar-%1-v2.8.zfr").arg(QString(60, QLatin1Char('x')))
            << "^zegar-x+…x+-v2\\.8\\.zfr$";
    }
    void chosenFileShowsItsNameFirst() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        ConsoleState state;
        FileBuffer buffer;
        RecordingPrompts prompts;
        TFUstawienia window(
            state, [](quint8, const QByteArray&) {}, buffer);
        window.show();
        auto* label = control<QLabel>(window, "LabelNazwaPliku");
        const QRect place = label->geometry();
        QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + folder));
        prompts.nextFile = homeFile(folder + QLatin1Char('/') + name, firmwareFile(testImage(100)));
        window.Button1Click();

        QCOMPARE(window.size(), QSize(193, 169));
        QCOMPARE(label->geometry(), place);
        QCOMPARE(place.topLeft(), QPoint(16, 72));
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
        QVERIFY2(QRegularExpression(shown.arg(QRegularExpression::escape(QDir::separator())))
                     .match(label->text())
                     .hasMatch(),
                 qPrintable(label->text()));
        if (QDir::separator() != QLatin1Char('/'))
            QVERIFY2(!label->text().contains(QLatin1Char('/')), qPrintable(label->text()));
        QCOMPARE(label->toolTip(), QDir::toNativeSeparators(prompts.nextFile));
    }

    // A file that cannot be opened is reported by the failure handler; the label shows its path,
    // and the file read before it can still be sent. Only a regular file is opened at all: anything
    // else is refused by its kind before opening, so a FIFO cannot freeze the window nor a device
    // be acted on.
    void unopenableFileKeepsTheLastGoodOne_data() {
        QTest::addColumn<QString>("kind"); // what OddFiles makes; "missing": nothing
        QTest::addColumn<QString>("reason");
        const QString notRegular = QStringLiteral("to nie jest zwykły plik, lecz ");
        QTest::newRow("missing") << "missing" << QStringLiteral("nie ma takiego pliku");
        QTest::newRow("folder") << "folder" << notRegular + "folder";
#ifdef Q_OS_UNIX
        QTest::newRow("fifo") << "fifo" << notRegular + "kolejka FIFO";
        QTest::newRow("device") << "link to a character device"
                                << notRegular + QStringLiteral("urządzenie znakowe");
        QTest::newRow("socket") << "socket" << notRegular + "gniazdo";
#endif
    }
    void unopenableFileKeepsTheLastGoodOne() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ConsoleState state;
        FileBuffer buffer;
        RecordingPrompts prompts;
        TFUstawienia window(
            state, [](quint8, const QByteArray&) {}, buffer);
        prompts.nextFile = homeFile("good.zfr", firmwareFile(testImage(100)));
        window.Button1Click();
        OddFiles odd;
        const QString path = home.path() + QStringLiteral("/%1.zfr").arg(QTest::currentDataTag());
        QVERIFY(kind == "missing" || odd.make(kind, path));
        prompts.nextFile = path;
        prompts.shown.clear();
        try {
            window.Button1Click();
            QFAIL("the file was not refused");
        } catch (const FileError& failure) {
            // The cause, then on the next line what to do.
            const QString said = QString::fromUtf8(failure.what());
            QVERIFY2(said.startsWith(QStringLiteral("Nie można otworzyć pliku %1: %2.\n")
                                         .arg(QDir::toNativeSeparators(path), reason)),
                     qPrintable(said));
        }
        QCOMPARE(prompts.boxes(), QStringList{"open file"});
        QCOMPARE(control<QLabel>(window, "LabelNazwaPliku")->toolTip(), QDir::toNativeSeparators(path));
        QVERIFY(control<QPushButton>(window, "ButtonStart")->isEnabled());
        QCOMPARE(int(state.FirmwareSize), 104);
    }

    // The whole transfer through the real bus code over a line whose far end acknowledges the
    // blocks: the frames on the wire, then the window closes and polling resumes. Each row: whether
    // a stray "!" comes during the pause after FirmwareEnter, the far end's answer to each sending
    // of a block ("!" once the block has crossed the line, "at once" a "!" written right after the
    // block went out, "" none; "!" when the list has run out), and the counters of the blocks on
    // the wire in order.
    void transfersOverTheLine_data() {
        QTest::addColumn<bool>("strayDuringPause");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("acknowledged blocks") << false << QStringList{} << QList<int>{0, 1};
        QTest::newRow("a stray \"!\" during the pause")
            << true << QStringList{"", "!"} << QList<int>{0, 0, 1};
        // Block 0's first sending is answered only once its resend has gone out, and the resend is
        // answered too, right after block 1 went out: block 1, which the clock never took, must be
        // sent again.
        QTest::newRow("a late second \"!\" for a resent block")
            << false << QStringList{"", "at once", "at once", "!"} << QList<int>{0, 0, 1, 1};
    }
    void transfersOverTheLine() {
        QFETCH(bool, strayDuringPause);
        QFETCH(QStringList, answers);
        QFETCH(QList<int>, blocks);
        VirtualPort line;
        QVERIFY(line.isValid());
        ConsoleState state;
        state.RtcMode[3] = 1;
        SerialPort port;
        ClockBus bus(port, state, {[&line] { return line.name(); }, {}, {}, {}});
        connect(&port, &SerialPort::RxChar, [&bus](int count) { bus.VaCommRxChar(count); });
        Ticks ticks(state);
        RecordingPrompts prompts;
        if (strayDuringPause)
            prompts.whileSleeping = [&](int) {
                line.write("!");
                prompts.whileSleeping = nullptr;
            };
        int blockSendings = 0;
        const auto send = [&](quint8 address, const QByteArray& payload) {
            bus.SendToClock(address, payload);
            if (address != bus::FirmwareBlockAddress)
                return;
            const QString answer = answers.value(blockSendings++, QStringLiteral("!"));
            if (answer == QStringLiteral("at once"))
                line.write("!");
            else if (answer == QStringLiteral("!"))
                QTimer::singleShot(AnswerMs, [&line] { line.write("!"); });
        };

        FileBuffer buffer;
        TFUstawienia window(state, send, buffer);
        window.show();
        const QByteArray image = testImage(100);
        prompts.nextFile = homeFile("fw.zfr", firmwareFile(image));
        window.Button1Click();
        prompts.shown.clear();
        control<QRadioButton>(window, "Radio3")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(window, "ButtonStart"), Qt::LeftButton);

        QVERIFY(!window.isVisible());
        QCOMPARE(int(state.PollingEnabled), 1);
        QCOMPARE(control<QProgressBar>(window, "BarBoot")->value(), 100);
        QCOMPARE(prompts.boxes(), (QStringList{"beep", "warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA",
                                               "information: Aktualizacja zakonczona"}));
        QByteArray expected = hex("5A 33 01 04 92");
        for (int counter : blocks)
            expected +=
                bus::buildFrame(0x65, bus::FirmwareBlock(counter, bus::firmwareBlockBytes(image, counter)));
        expected += hex("5A 66 01 4B 0C");
        QCOMPARE(line.read(expected.size(), 5000).toHex(' '), expected.toHex(' '));
    }

    // While the transfer waits for an acknowledgement, the operator's attempts to choose
    // another file, start again or close the window change nothing.
    void nothingInterruptsATransfer() {
        ConsoleState state;
        Ticks ticks(state);
        RecordingPrompts prompts;
        FileBuffer buffer;
        QStringList sent;
        TFUstawienia* w = nullptr;
        QStringList during;
        const auto send = [&](quint8 address, const QByteArray& payload) {
            sent << QString::number(address, 16) + ":" + QString::number(quint8(payload.at(0)), 16);
            if (address != bus::FirmwareBlockAddress)
                return;
            QTimer::singleShot(0, [&] {
                if (during.isEmpty()) {
                    prompts.nextFile = homeFile("other.zfr", firmwareFile(testImage(300)));
                    QTest::mouseClick(control<QPushButton>(*w, "Button1"), Qt::LeftButton);
                    w->Button1Click();
                    QTest::mouseClick(control<QPushButton>(*w, "ButtonStart"), Qt::LeftButton);
                    w->ButtonStartClick();
                    w->close();
                    w->reject();
                    QTest::keyClick(w, Qt::Key_Escape);
                    during << QString("visible %1").arg(w->isVisible())
                           << QString("polling %1").arg(state.PollingEnabled)
                           << QString("enabled %1%2%3")
                                  .arg(control<QPushButton>(*w, "Button1")->isEnabled())
                                  .arg(control<QPushButton>(*w, "ButtonStart")->isEnabled())
                                  .arg(control<QRadioButton>(*w, "Radio2")->isEnabled());
                }
            });
            acknowledgeLater(state);
        };
        TFUstawienia window(state, send, buffer);
        w = &window;
        window.show();
        prompts.nextFile = homeFile("fw.zfr", firmwareFile(testImage(100)));
        window.Button1Click();
        prompts.shown.clear();
        window.ButtonStartClick();

        QCOMPARE(during, (QStringList{"visible 1", "polling 0", "enabled 000"}));
        QVERIFY(!prompts.shown.contains("open file"));
        QCOMPARE(sent, (QStringList{"1:4", "65:0", "65:1", "66:4b"}));
        QVERIFY(!window.isVisible());
        QCOMPARE(int(state.PollingEnabled), 1);
    }

    // A port that fails to write during the transfer (the line still there) ends it with the
    // failure let out to the failure handler; the window stays open, can then be closed, and
    // polling resumes only then. (A lost line ends it with a box of its own: tst_firmwaretransfer.)
    void serialFailureEndsTheTransfer() {
        ConsoleState state;
        Ticks ticks(state);
        RecordingPrompts prompts;
        FileBuffer buffer;
        const auto send = [&](quint8 address, const QByteArray& payload) {
            if (address == bus::FirmwareBlockAddress && payload.at(0) == 1)
                throw SerialError("Błąd zapisu do portu testport: Input/output error");
            acknowledgeLater(state);
        };
        TFUstawienia window(state, send, buffer);
        window.show();
        prompts.nextFile = homeFile("fw.zfr", firmwareFile(testImage(200)));
        window.Button1Click();
        QVERIFY_THROWS_EXCEPTION(SerialError, window.ButtonStartClick());
        QVERIFY(!window.transferring());
        QVERIFY(window.isVisible());
        QVERIFY(control<QPushButton>(window, "Button1")->isEnabled());
        QCOMPARE(int(state.PollingEnabled), 0);
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(int(state.PollingEnabled), 1);
    }

    // The menu makes a fresh window for every opening and destroys it when it has closed.
    void menuOpensAFreshWindowEachTime() {
        ConnectedConsole console;
        TForm1& form = console.form;
        QVERIFY(form.isConnected());
        QStringList seen;
        for (int opening = 0; opening < 2; ++opening) {
            QTimer::singleShot(0, [&] {
                auto* w = qobject_cast<TFUstawienia*>(QApplication::activeModalWidget());
                if (!w)
                    return;
                seen << QString("%1 %2 %3 %4 '%5' %6")
                            .arg(w->windowTitle())
                            .arg(control<QRadioButton>(*w, "Radio1")->isChecked())
                            .arg(control<QPushButton>(*w, "ButtonStart")->isEnabled())
                            .arg(control<QProgressBar>(*w, "BarBoot")->value())
                            .arg(control<QLabel>(*w, "LabelNazwaPliku")->text())
                            .arg(form.state().PollingEnabled);
                control<QRadioButton>(*w, "Radio4")->setChecked(true);
                control<QProgressBar>(*w, "BarBoot")->setValue(50);
                w->close();
            });
            control<QAction>(form, "Aktualizacja1")->trigger();
            QCOMPARE(int(form.state().PollingEnabled), 1);
            QVERIFY(form.findChildren<TFUstawienia*>().isEmpty());
        }
        QCOMPARE(seen, (QStringList{"Aktualizacja 1 0 0 '' 0", "Aktualizacja 1 0 0 '' 0"}));
    }
};

CZAS_TEST_MAIN(TstFirmwareWindow)
#include "tst_firmwarewindow.moc"
