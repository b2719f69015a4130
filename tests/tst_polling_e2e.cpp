#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/stopwatchpanel.h"
#include "link/timing.h"
#include "support/connectedconsole.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/frametimes.h"
#include "support/hex.h"
#include "support/lostline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

class TstPollingE2E : public QObject {
    Q_OBJECT
private slots:
    // The frames on the line, byte for byte, as the ticks go by: each clock's settings read from
    // its panel at the moment of the poll, the one-shot request in one poll only, the
    // real-time-clock nibble, and an inactive clock skipped.
    void framesInRotation() {
        ConnectedConsole console;
        TForm1& form = console.form;
        control<QCheckBox>(form, "Z1boxDol")->setChecked(false); // brightness 3: 0x60
        form.state().DblClickRequest[1] = 1;
        control<QSlider>(form, "Z2jasnosc")->setValue(1); // down, brightness 1: 0xA0
        form.clockPanel(3)->setActive(false);
        control<QCheckBox>(form, "W4Box")->setChecked(true); // down, brightness 3, off: 0xE8
        control<QPushButton>(form, "BtnZ4")->click();

        for (int tick = 0; tick < 7; ++tick)
            console.tickOnTime();
        QByteArray expected = hex("5A 01 01 70 CC"   // 1 with the request
                                  "5A 02 01 A0 FD"   // 2
                                  "5A 44 01 E8 87"); // 4, real-time clock
        expected += hex("5A 01 01 60 BC 5A 02 01 A0 FD 5A 44 01 E8 87 5A 01 01 60 BC");
        QCOMPARE(console.line->read(expected.size()).toHex(' '), expected.toHex(' '));

        // A change on a panel reaches the clock with its next poll.
        control<QSlider>(form, "Z2jasnosc")->setValue(0);
        control<QCheckBox>(form, "W2Box")->setChecked(true);
        console.tickOnTime();
        QCOMPARE(console.line->read(5).toHex(' '), hex("5A 02 01 88 E5").toHex(' '));
        QCOMPARE(form.state().TickCount, quint16(8));
    }

    // A tick right behind the last frame is late: it sends nothing and moves nothing but the reply
    // wait. A tick a little early waits for the rest of the spacing and sends.
    void lateTickSkippedEarlyTickWaits() {
        ConnectedConsole console;
        TForm1& form = console.form;
        FrameTimes sent;
        form.bus().setObserver(&sent);
        console.tickOnTime(); // clock 1
        form.state().ReplyWaitTicks = 5;
        form.TimerTimer();
        form.TimerTimer();
        QCOMPARE(int(form.state().ReplyWaitTicks), 3);
        QCOMPARE(int(form.state().TickCount), 1);
        QCOMPARE(int(form.state().PollSlot), 1);
        QCOMPARE(sent.frames.size(), 1);

        QTest::qWait(MinFrameSpacingMs - LongestTickWaitMs + 10);
        form.TimerTimer(); // clock 2
        QCOMPARE(sent.frames.size(), 2);
        QVERIFY2(sent.began[1] - sent.began[0] >= qint64(MinFrameSpacingMs) * 1'000'000,
                 qPrintable(QString::number((sent.began[1] - sent.began[0]) / 1e6)));
        QCOMPARE(int(form.state().TickCount), 2);
        form.bus().setObserver(nullptr);
        QCOMPARE(console.line->read(10).toHex(' '), hex("5A 01 01 E0 3C 5A 02 01 E0 3D").toHex(' '));
        QCOMPARE(console.line->read(1, 100), QByteArray());
    }

    // The broadcast's tick carries the time and nothing else; the command waits for the next tick
    // and the rotation then goes on where it stood.
    void broadcastThenCommandThenRotation() {
        ConnectedConsole console;
        TForm1& form = console.form;
        form.state().TickCount = 58;
        console.tickOnTime(); // clock 1
        form.state().PendingCommand = StartCommand;
        const QTime before = QTime::currentTime();
        console.tickOnTime(); // the broadcast
        const QTime after = QTime::currentTime();
        console.tickOnTime(); // the command, to all clocks ("W")
        console.tickOnTime(); // clock 2
        const QByteArray wire = console.line->read(5 + 10 + 5 + 5);
        QCOMPARE(wire.left(5).toHex(' '), hex("5A 01 01 E0 3C").toHex(' '));
        const QByteArray broadcast = wire.mid(5, 10);
        QVERIFY2(broadcast == bus::TimeBroadcastFrame(before) || broadcast == bus::TimeBroadcastFrame(after),
                 broadcast.toHex(' ').constData());
        QCOMPARE(wire.mid(15).toHex(' '), hex("5A 00 01 01 5C 5A 02 01 E0 3D").toHex(' '));
        QCOMPARE(int(form.state().PendingCommand), 0);
        QCOMPARE(int(form.state().TickCount), 2);
    }

    // The target and the digits are those on the panel when the command goes out, not when it
    // was recorded.
    void commandReadAtSendTime_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("rtcMode");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("stop to clock 3") << 2 << "Z3b" << false << hex("5A 03 01 02 60");
        QTest::newRow("start to clock 2, real-time clock") << 1 << "Z2b" << true << hex("5A 22 01 01 7E");
        QTest::newRow("set 07:30 to all") << 3 << "Z1_4" << true << hex("5A 00 03 03 07 30 97");
        QTest::newRow("set 07:30 to clock 1") << 3 << "Z1b" << false << hex("5A 01 03 03 07 30 98");
    }
    void commandReadAtSendTime() {
        QFETCH(int, command);
        QFETCH(QString, target);
        QFETCH(bool, rtcMode);
        QFETCH(QByteArray, frame);
        ConnectedConsole console;
        TForm1& form = console.form;
        StopwatchPanel* panel = form.stopwatchPanel();
        control<QRadioButton>(*panel, "Z4b")->setChecked(true);
        control<QLineEdit>(*panel, "Medit")->setText(QStringLiteral("99"));
        form.state().PendingCommand = static_cast<PendingCommandValue>(command);
        // Changed after the command was recorded.
        panel->findChild<QRadioButton*>(target)->setChecked(true);
        control<QLineEdit>(*panel, "Medit")->setText(QStringLiteral("07"));
        control<QLineEdit>(*panel, "Sedit")->setText(QStringLiteral("30"));
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            clockControl<QPushButton>(form, rtcMode ? "BtnZ%1" : "BtnS%1", clock)->click();
        console.tickOnTime();
        QCOMPARE(console.line->read(frame.size()).toHex(' '), frame.toHex(' '));
        QCOMPARE(int(form.state().PendingCommand), 0);
        QCOMPARE(int(form.state().PollSlot), 0);
    }

    // A set command whose minutes are a single digit: reported, beep, disconnected, "Port COM
    // niedostępny"; nothing went out and the command still waits. Ticks that run while the report
    // is on screen fail the same way and are not reported again.
    void badSetCommand() {
        ConnectedConsole console;
        TForm1& form = console.form;
        control<QLineEdit>(*form.stopwatchPanel(), "Medit")->setText(QStringLiteral("7"));
        form.state().PendingCommand = SetCommand;
        int ticksWhileShown = 0;
        console.prompts.whileShown = [&](const QString&) {
            for (; ticksWhileShown < 3 && form.state().PollingEnabled == 1; ++ticksWhileShown)
                console.tick();
        };
        control<QPushButton>(form, "Button_polacz")->setEnabled(false);
        console.tick();

        QCOMPARE(ticksWhileShown, 3);
        const QStringList boxes = console.prompts.boxes();
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].startsWith(QStringLiteral("error: ")));
        QCOMPARE(boxes.mid(1), (QStringList{"beep", "plain: Port COM niedostępny"}));
        QVERIFY(control<QPushButton>(form, "Button_polacz")->isEnabled());
        QCOMPARE(connectionLook(form), QStringLiteral("disconnected"));
        QVERIFY(control<QGroupBox>(form, "GroupZegary")->isHidden());
        QCOMPARE(int(form.state().PendingCommand), int(SetCommand));
        QCOMPARE(console.line->read(1, 300), QByteArray());

        // Once the digits are right, the command goes out with the first tick after reconnecting.
        control<QLineEdit>(*form.stopwatchPanel(), "Medit")->setText(QStringLiteral("07"));
        control<QPushButton>(form, "Button_polacz")->click();
        console.tickOnTime();
        QCOMPARE(console.line->read(7).toHex(' '), hex("5A 00 03 03 07 00 67").toHex(' '));
    }

    // A port that fails on every tick is reported once while the report is on screen, and polling
    // goes on: the next tick after the box is closed tries again.
    void failingPortReportedOncePerBox() {
        ConnectedConsole console;
        TForm1& form = console.form;
        control<QComboBox>(form, "ComCombo")->addItem(QStringLiteral("nosuchport"));
        control<QComboBox>(form, "ComCombo")
            ->setCurrentIndex(control<QComboBox>(form, "ComCombo")->count() - 1);
        int ticksWhileShown = 0;
        console.prompts.whileShown = [&](const QString&) {
            for (; ticksWhileShown < 5; ++ticksWhileShown)
                console.tick();
        };
        console.tick();
        QCOMPARE(ticksWhileShown, 5);
        QCOMPARE(console.prompts.boxes().size(), 1);
        QVERIFY(console.prompts.boxes().first().startsWith(QStringLiteral("error: ")));
        QVERIFY(console.prompts.boxes().first().contains(QStringLiteral("nosuchport")));
        QCOMPARE(form.state().PollingEnabled, quint8(1));
        QCOMPARE(control<QLineEdit>(form, "Edit_status")->text(), QStringLiteral("POŁĄCZONY"));
        QCOMPARE(form.state().TickCount, quint16(6));

        console.prompts.whileShown = nullptr;
        console.tick();
        QCOMPARE(console.prompts.boxes().size(), 2);
    }

    // The window's own timer keeps ticking while a report from a failed tick is on screen.
    void ticksGoOnWhileAReportIsShown() {
        ConnectedConsole console;
        TForm1& form = console.form;
        control<QComboBox>(form, "ComCombo")->addItem(QStringLiteral("nosuchport"));
        control<QComboBox>(form, "ComCombo")
            ->setCurrentIndex(control<QComboBox>(form, "ComCombo")->count() - 1);
        int ticksSeen = -1;
        console.prompts.whileShown = [&](const QString&) {
            if (ticksSeen >= 0)
                return;
            const int start = form.state().TickCount;
            (void)QTest::qWaitFor([&] { return form.state().TickCount >= start + 3; }, 5000); // checked below
            ticksSeen = form.state().TickCount - start;
            control<QTimer>(form, "Timer")->stop();
        };
        control<QTimer>(form, "Timer")->start();
        QTRY_VERIFY_WITH_TIMEOUT(ticksSeen >= 0, 10000);
        QVERIFY2(ticksSeen >= 3, qPrintable(QString::number(ticksSeen)));
        QCOMPARE(console.prompts.boxes().size(), 1);
    }

    // Nothing is reset on disconnect or connect: the rotation continues at the clock after the
    // last one considered, and the broadcast comes when the count next reaches 60.
    void countersCarryOverAReconnect() {
        ConnectedConsole console;
        TForm1& form = console.form;
        console.tickOnTime();
        console.tickOnTime();
        control<QPushButton>(form, "Button2")->click();
        QCOMPARE(connectionLook(form), QStringLiteral("disconnected"));
        form.state().ReplyWaitTicks = 3;
        for (int tick = 0; tick < 5; ++tick)
            console.tickOnTime();
        QCOMPARE(int(form.state().ReplyWaitTicks), 0);
        control<QPushButton>(form, "Button_polacz")->click();
        QCOMPARE(connectionLook(form), QStringLiteral("connected"));
        console.tickOnTime();
        QCOMPARE(int(form.state().TickCount), 3);
        QCOMPARE(console.line->read(15).toHex(' '),
                 hex("5A 01 01 E0 3C 5A 02 01 E0 3D 5A 03 01 E0 3E").toHex(' '));
    }

    // However the console first runs into a line that has gone away, it is reported once and the
    // console ends up disconnected.
    void lostLineNoticedFirstBy_data() {
        QTest::addColumn<QString>("by");
        QTest::newRow("the tick's own event pass") << "tick";
        QTest::newRow("a settings poll's write") << "poll";
        QTest::newRow("the broadcast's write") << "broadcast";
        QTest::newRow("the idle event loop") << "idle";
    }
    void lostLineNoticedFirstBy() {
        QFETCH(QString, by);
        ConnectedConsole console;
        TForm1& form = console.form;
        console.line->hangUp();
        const auto throughTheHandler = [&](std::function<void()> call) {
            QMetaObject::invokeMethod(&form, call, Qt::QueuedConnection);
            QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall); // no other event is handled
        };
        if (by == QLatin1String("tick"))
            console.tick();
        else if (by == QLatin1String("poll"))
            throughTheHandler([&] { form.SendToClock(1, bus::SettingsPoll(0xE0)); });
        else if (by == QLatin1String("broadcast"))
            throughTheHandler([&] { form.bus().writeFrame(bus::TimeBroadcastFrame(QTime(1, 2, 3))); });
        for (int tick = 0; tick < 5; ++tick) {
            QTest::qWait(20);
            console.tick();
        }
        const QString fault = lostLineFault(form, console.prompts, 10000, 200);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The adapter is unplugged: reported once, the console disconnected, no core spinning; START
    // connects again once the port is back.
    void hangUpReportedOnce() {
        ConnectedConsole console;
        TForm1& form = console.form;
        control<QTimer>(form, "Timer")->start();
        QVERIFY(console.line->read(5).size() == 5); // polling runs

        console.line->hangUp();
        const QString fault = lostLineFault(form, console.prompts, 10000, 1000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        console.line.reset();
        console.line.emplace(QStringLiteral("testport"));
        QVERIFY(console.line->isValid());
        control<QPushButton>(form, "Button_polacz")->click();
        QCOMPARE(connectionLook(form), QStringLiteral("connected"));
        QCOMPARE(console.line->read(5).size(), 5);
        control<QTimer>(form, "Timer")->stop();
        QCOMPARE(console.prompts.boxes().size(), 1);
    }
};

CZAS_TEST_MAIN(TstPollingE2E)
#include "tst_polling_e2e.moc"
