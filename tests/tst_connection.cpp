#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "link/serialport.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/hex.h"
#include "support/lostline.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/unprivileged.h"
#include "support/virtualport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

class TstConnection : public QObject {
    Q_OBJECT
    TempHome home;
    std::shared_ptr<FakeDeviceTable::Contents> table;
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<VirtualPort> line;
    std::unique_ptr<ConsoleSide> consoleSide;
    std::unique_ptr<TForm1> form;

    // A first start: no settings file yet, which the window says once.
    void makeForm() {
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        QCOMPARE(recorder->boxes(), QStringList{"plain: Brak pliku z konfiguracja"});
        recorder->shown.clear();
    }
    QColor statusColour() const {
        return control<QLineEdit>(*form, "Edit_status")->palette().color(QPalette::Base);
    }

private slots:
    void init() {
        recorder = std::make_unique<RecordingPrompts>();
        line = std::make_unique<VirtualPort>(QStringLiteral("testport"));
        QVERIFY(line->isValid());
        consoleSide = std::make_unique<ConsoleSide>(*line);
        QVERIFY(consoleSide->isValid());
        table = std::make_shared<FakeDeviceTable::Contents>();
        table->devices = {{line->slavePath(), line->name()}};
    }
    void cleanup() {
        form.reset();
        consoleSide.reset();
        line.reset();
        recorder.reset();
    }

    // The PC's own table: virtual ports first, by name; a link whose line has gone is left out.
    void virtualPortsAreListedFirst() {
        VirtualPort second(QStringLiteral("atestport"));
        QVERIFY(second.isValid());
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/czasomir-gone"),
                            virtualPortsFolder() + QStringLiteral("/stale")));
        form = std::make_unique<TForm1>(systemDeviceTable());
        QVERIFY(control<QComboBox>(*form, "ComCombo")->count() >= 2);
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->itemText(0), QStringLiteral("atestport"));
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->itemText(1), QStringLiteral("testport"));
        QCOMPARE(form->state().DeviceNames.at(1), line->slavePath());
        for (int i = 0; i < control<QComboBox>(*form, "ComCombo")->count(); ++i)
            QVERIFY(control<QComboBox>(*form, "ComCombo")->itemText(i) != QStringLiteral("stale"));
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), 0);
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        QFile::remove(virtualPortsFolder() + QStringLiteral("/stale"));
    }

    void startsDisconnected() {
        makeForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Czasomir v2.7"));
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QCOMPARE(statusColour(), QColor(255, 0, 0));
        QCOMPARE(form->centralWidget()->size(), QSize(313, 57));
        QCOMPARE(control<QGroupBox>(*form, "GroupBox1")->geometry(), QRect(0, 0, 313, 57));
        QCOMPARE(control<QPushButton>(*form, "Button_polacz")->geometry(), QRect(224, 9, 73, 19));
        QCOMPARE(control<QCheckBox>(*form, "BoxAuto")->text(), QStringLiteral("połącz po starcie"));
        QVERIFY(control<QAction>(*form, "Pomoc2")->isEnabled());
    }

    void startConnectsAndStopDisconnects() {
        makeForm();
        form->show();
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        QCOMPARE(statusColour(), QColor(0, 255, 0));
        QVERIFY(form->comPort().Connected());
        QCOMPARE(form->centralWidget()->size(), QSize(313, 481));

        // START again while connected: not reopened, the connected look set again.
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));

        control<QPushButton>(*form, "Button2")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(!form->comPort().Connected());
        QCOMPARE(form->centralWidget()->size(), QSize(313, 57));
        QVERIFY(recorder->boxes().isEmpty());
    }

    void startWithNothingSelectedStaysDisconnected() {
        table->devices.clear();
        makeForm();
        // With nothing to choose START cannot be pressed; the connection at first show still
        // runs it.
        control<QCheckBox>(*form, "BoxAuto")->setChecked(true);
        form->show();
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(recorder->boxes().isEmpty());
    }

    // A failure let out of a handler goes through the application to the one failure handler.
    void portThatCannotOpenIsReportedOnce() {
        table->devices = {{"/dev/none", "czasomir-no-such-port"}};
        makeForm();
        form->show();
        QTest::mouseClick(control<QPushButton>(*form, "Button_polacz"), Qt::LeftButton);
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY(recorder->boxes().first().startsWith(QStringLiteral("error: ")));
        QVERIFY(recorder->boxes().first().contains(QStringLiteral("czasomir-no-such-port")));
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
    }

    void conversionFailureDisconnects() {
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        form->HandleException(ConversionError("'x' nie jest poprawną liczbą"));
        QCOMPARE(recorder->boxes(),
                 (QStringList{"error: 'x' nie jest poprawną liczbą", "beep", "plain: Port COM niedostępny"}));
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
    }

    void otherFailuresLeaveTheConnectionAlone() {
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        control<QPushButton>(*form, "Button_polacz")->setEnabled(false);
        form->HandleException(SerialError("zapis nieudany"));
        QCOMPARE(recorder->boxes(), QStringList{"error: zapis nieudany"});
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
    }

    // While a report is on screen, ticks go on; the same failure again is not stacked on top.
    void sameFailureIsNotStackedWhileOnScreen() {
        makeForm();
        int nested = 0;
        recorder->whileShown = [&](const QString&) {
            for (; nested < 3; ++nested)
                form->HandleException(SerialError("port nie odpowiada"));
        };
        form->HandleException(SerialError("port nie odpowiada"));
        QCOMPARE(nested, 3);
        QCOMPARE(recorder->boxes(), QStringList{"error: port nie odpowiada"});
        // Once dismissed, the same failure is reported again.
        recorder->whileShown = nullptr;
        form->HandleException(SerialError("port nie odpowiada"));
        QCOMPARE(recorder->boxes().size(), 2);
    }

    void autoConnectAtFirstShow() {
        makeForm();
        control<QCheckBox>(*form, "BoxAuto")->setChecked(true);
        form->show();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
    }

    void framesCrossTheLineBothWays() {
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        // Only the frames sent here cross the line: a poll of the console's own would take the
        // place of the one read back, and reset the clock's reply flag before it is checked.
        control<QTimer>(*form, "Timer")->stop();

        form->SendToClock(1, hex("60"));
        QCOMPARE(line->read(5).toHex(' '), hex("5A 01 01 60 BC").toHex(' '));
        form->state().RtcMode[1] = 1;
        form->SendToClock(1, hex("60"));
        QCOMPARE(line->read(5).toHex(' '), hex("5A 11 01 60 CC").toHex(' '));
        // Unanswered frames at gauge 0 leave it at 0.
        QCOMPARE(form->clockPanel(1)->gauge(), 0);

        line->write(hex("5A 01"));
        line->read(0, 100);
        line->write(hex("04 12 34 03 26 CE"));
        QTRY_COMPARE(control<QLineEdit>(*form, "Z1czas")->text(), QStringLiteral("12:34"));
        QCOMPARE(form->state().ReplySeen[1], quint8(1));
        QCOMPARE(form->clockPanel(1)->gauge(), 1);

        control<QPushButton>(*form, "Button2")->click();
        QVERIFY(!form->comPort().Connected());
    }

    // The program at the far end of the virtual port ends: said as such, not as Qt's stale text.
    void hungUpLineIsReportedOnceAndDisconnects() {
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        line->hangUp();
        const QString fault = lostLineFault(*form, *recorder, 5000, 300);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(recorder->boxes(),
                 QStringList{"error: Utracono połączenie z portem testport: druga strona się rozłączyła "
                             "(zakończył się program po drugiej stronie portu wirtualnego).\n"
                             "Uruchom go ponownie i naciśnij START."});
    }

    // A port whose output has stopped (a wedged adapter, flow held off) does not take the next
    // frame: a lost line, reported once, while the window keeps answering; the ticks after it do
    // not stall on the port again, and no report comes back after OK.
    void stalledOutputIsALostLineReportedOnce() {
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        QCOMPARE(connectionLook(*form), QStringLiteral("connected"));
        QCOMPARE(line->read(5).size(), 5); // polling runs

        // The longest time the window thread spends away from its event loop, from here on.
        QElapsedTimer sinceLastTurn;
        qint64 longestAway = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, [&] { longestAway = qMax(longestAway, sinceLastTurn.restart()); });
        probe.start();
        sinceLastTurn.start();

        QVERIFY(consoleSide->stopOutput());
        const QString fault = lostLineFault(*form, *recorder, 5000, 2500); // ticks go on after OK
        probe.stop();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        QCOMPARE(recorder->boxes(),
                 QStringList{"error: Utracono połączenie z portem testport: port przestał przyjmować dane "
                             "(zawieszony adapter lub wstrzymana transmisja).\n"
                             "Odłącz i podłącz adapter, potem naciśnij START."});
        QCOMPARE(connectionLook(*form), QStringLiteral("disconnected"));
        QVERIFY(!form->comPort().Connected());
        qInfo("longest time away from the event loop: %lld ms", longestAway);
        QVERIFY2(longestAway < 700, qPrintable(QString::number(longestAway)));
    }

    // Why a port would not open, told so that the operator can act on it: a port another program
    // holds is no matter of permissions.
    // Nothing is sent while the console shows "ROZŁĄCZONY", and no port is opened behind it: not
    // during STOP's pause, while its port is still open, nor afterwards, with the line there. Each
    // row: what is tried, and whether during the pause or after it.
    void nothingGoesOutBehindADisconnectedConsole_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("duringThePause");
        QTest::newRow("a frame to a clock during STOP's pause") << "frame" << true;
        QTest::newRow("a frame to a clock after STOP") << "frame" << false;
        QTest::newRow("the time broadcast during STOP's pause") << "broadcast" << true;
        QTest::newRow("another port chosen during STOP's pause") << "port" << true;
    }
    void nothingGoesOutBehindADisconnectedConsole() {
        QFETCH(QString, what);
        QFETCH(bool, duringThePause);
        VirtualPort other(QStringLiteral("otherport"));
        QVERIFY(other.isValid());
        table->devices = {{line->slavePath(), line->name()}, {other.slavePath(), other.name()}};
        makeForm();
        control<QPushButton>(*form, "Button_polacz")->click();
        QVERIFY(form->isConnected());
        control<QTimer>(*form, "Timer")->stop();

        bool openAfterwards = false;
        const auto tryIt = [&] {
            QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
            if (what == QLatin1String("frame")) {
                form->SendToClock(1, bus::SettingsPoll(0xE0));
            } else if (what == QLatin1String("broadcast")) {
                form->bus().writeFrame(bus::TimeBroadcastFrame(QTime(12, 0, 0)));
            } else {
                auto* ports = control<QComboBox>(*form, "ComCombo");
                ports->setCurrentIndex(1);
                emit ports->activated(1);
            }
            openAfterwards = openAfterwards || (what == QLatin1String("port") && form->comPort().Connected());
        };
        bool tried = false;
        recorder->whileSleeping = [&](int) {
            if (duringThePause && !std::exchange(tried, true))
                tryIt();
        };
        control<QPushButton>(*form, "Button2")->click();
        if (!duringThePause)
            tryIt();

        QVERIFY(!openAfterwards);
        QVERIFY(!form->comPort().Connected());
        QCOMPARE(line->read(1, 300).toHex(' '), QByteArray());
        QCOMPARE(other.read(1, 100).toHex(' '), QByteArray());
        QVERIFY(recorder->boxes().isEmpty());
    }

    void refusedOpenSaysWhy_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("expected"); // %1 this program's name, %2 its PID
        QTest::newRow("held by another console (its lock file)")
            << "lock"
            << "Nie można otworzyć portu testport: używa go program %1 (PID %2).\n"
               "Zamknij ten program i naciśnij START ponownie.";
        QTest::newRow("opened exclusively by another program")
            << "exclusive"
            << "Nie można otworzyć portu testport: używa go inny program.\nZamknij program, który "
               "korzysta z tego portu (terminal, drugą kopię konsoli), i naciśnij START ponownie.";
        QTest::newRow("device closed to the user")
            << "no permission"
            << "Nie można otworzyć portu testport: brak uprawnień do urządzenia.\nDodaj użytkownika do "
               "grupy dialout (sudo usermod -aG dialout $USER) i zaloguj się ponownie.";
        QTest::newRow("no such device")
            << "gone"
            << "Nie można otworzyć portu testport: nie ma takiego urządzenia.\nPodłącz adapter i wybierz "
               "port z listy (COM? → Odświerz).";
    }
    void refusedOpenSaysWhy() {
        QFETCH(QString, held);
        QFETCH(QString, expected);
        SerialPort other;
        if (held == QLatin1String("lock")) {
            other.setPort(line->name());
            other.Open();
        } else if (held == QLatin1String("exclusive") || held == QLatin1String("no permission")) {
            CZAS_RUN_ROW_UNPRIVILEGED(); // root opens a device whatever its mode, also one held exclusively
            QVERIFY(held == QLatin1String("exclusive")
                        ? consoleSide->holdExclusively()
                        : ::chmod(QFile::encodeName(line->slavePath()).constData(), 0) == 0);
        } else {
            line->hangUp();
        }

        SerialPort port;
        port.setPort(line->name());
        QString message;
        try {
            port.Open();
        } catch (const SerialError& failure) {
            message = QString::fromStdString(failure.what());
        }
        if (held == QLatin1String("lock"))
            expected = expected.arg(QCoreApplication::applicationName(),
                                    QString::number(QCoreApplication::applicationPid()));
        QCOMPARE(message, expected);
        QVERIFY(!port.Connected());
    }
};

CZAS_TEST_MAIN(TstConnection)
#include "tst_connection.moc"
