/*
 * Tests how the main form TForm1 finds serial ports. It reads a device table into the ComCombo
 * box, selects the first port, enables Button_polacz, and Button6 shows both columns in the
 * TFormJakieCOM window. Most tests use FakeDeviceTable, whose shared Contents the test edits
 * between refreshes. Away from Windows, the system table is also run against real entries in
 * virtualPortsFolder: symlinks guarded by lock files that name the program that made them. Only
 * links to serial lines made by a running program are listed, stale ones are removed, and
 * SerialPort::Open refuses them by name. init and cleanup give each test fresh state, and the form
 * is destroyed before the recorder.
 */
#include "console/czasomir.h"
#include "link/jakiecomy.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#ifndef Q_OS_WIN
#include "link/qtserialline.h"
#include "support/files.h"
#include "support/oddfiles.h"
#include "support/processes.h"
#include "support/virtualport.h"
#endif

#include <QComboBox>
#include <QDir>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>

class TstPortDiscovery : public QObject {
    Q_OBJECT
    TempHome home;
    // Shared with every FakeDeviceTable the test hands out, so edits made after the form is built
    // show up on the next read.
    std::shared_ptr<FakeDeviceTable::Contents> table;
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<TForm1> form;

#ifndef Q_OS_WIN
    // The port names this PC's own device table lists (it is always readable here).
    static QStringList systemPortNames() {
        QStringList names;
        // value_or turns an unreadable table into an empty list.
        for (const SerialDevice& device : systemDeviceTable()->read().value_or(QList<SerialDevice>{}))
            names << device.portName;
        return names;
    }
#endif

    QStringList comboItems() const {
        QStringList items;
        for (int i = 0; i < control<QComboBox>(*form, "ComCombo")->count(); ++i)
            items << control<QComboBox>(*form, "ComCombo")->itemText(i);
        return items;
    }

private slots:
    void init() {
        // New contents for each test, so devices and the readable flag set by an earlier row do
        // not leak into the next one.
        table = std::make_shared<FakeDeviceTable::Contents>();
        recorder = std::make_unique<RecordingPrompts>();
    }
    void cleanup() {
        // The form goes before the recorder, so it never outlives it.
        form.reset();
        recorder.reset();
    }

    void listsTheTableAndSelectsTheFirstPort_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("startEnabled");
        QTest::newRow("two ports") << true << QStringList{"COM1", "COM3"} << 0 << true;
        QTest::newRow("no ports") << true << QStringList{} << -1 << false;
        QTest::newRow("unreadable at start") << false << QStringList{} << -1 << false;
        // The list still shows both ports, but a nameless first port leaves nothing selected and
        // START off; the selection does not move on to COM2.
        QTest::newRow("first port named empty") << true << QStringList{"", "COM2"} << -1 << false;
    }
    void listsTheTableAndSelectsTheFirstPort() {
        QFETCH(bool, readable);
        QFETCH(QStringList, ports);
        QFETCH(int, selected);
        QFETCH(bool, startEnabled);
        table->readable = readable;
        for (const QString& port : ports)
            table->devices.append({QStringLiteral("\\Device\\Serial") + port, port});
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));

        // The listing is checked right after construction, so the form reads the table while it is
        // being built.
        QCOMPARE(comboItems(), ports);
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), selected);
        QCOMPARE(control<QPushButton>(*form, "Button_polacz")->isEnabled(), startEnabled);
        QCOMPARE(form->state().PortNames, ports);
        QCOMPARE(form->state().DeviceNames.size(), ports.size());
        if (selected >= 0)
            QCOMPARE(form->comPort().Port(), ports.at(selected));
    }

#ifndef Q_OS_WIN // virtual ports are pseudo-terminals
    // An entry of the virtual ports folder is a port only when it leads to a serial line; the
    // serial port opens a short name the way the list showed it.
    void onlySerialLinesAreOfferedAsVirtualPorts_data() {
        QTest::addColumn<QString>("entry"); // what the entry "entry" is, or where it leads
        QTest::addColumn<bool>("listed");
        QTest::newRow("link to a pseudo-terminal") << "pty" << true;
        QTest::newRow("link whose target is gone") << "gone" << false;
        QTest::newRow("link to /dev/null") << "/dev/null" << false;
        QTest::newRow("link to the pseudo-terminal multiplexer") << "/dev/ptmx" << false;
        QTest::newRow("link to a regular file") << "file" << false;
        QTest::newRow("link to a folder") << "folder" << false;
        QTest::newRow("link to a FIFO") << "fifo" << false;
        QTest::newRow("regular file, no link") << "plain file" << false;
    }
    void onlySerialLinesAreOfferedAsVirtualPorts() {
        QFETCH(QString, entry);
        QFETCH(bool, listed);
        const QString name = QStringLiteral("entry");
        const QString path = virtualPortsFolder() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(virtualPortsFolder()));
        QTemporaryDir scratch;
        OddFiles odd;
        std::optional<VirtualPort> pty;
        // By default the target lies in the scratch folder and is never created, which is what
        // makes the "gone" link dangling.
        QString target = scratch.filePath(entry);
        if (entry == QLatin1String("pty")) {
            pty.emplace(name);
            QVERIFY(pty->isValid());
            target = pty->slavePath();
        } else if (entry == QLatin1String("plain file")) {
            writeFile(path, {});
        } else {
            if (entry == QLatin1String("file"))
                writeFile(target, {});
            else if (entry == QLatin1String("folder") || entry == QLatin1String("fifo"))
                QVERIFY(odd.make(entry, target));
            else if (entry.startsWith(QLatin1Char('/')))
                target = entry;
            QVERIFY(QFile::link(target, path));
        }
        // Removes the entry even when a check fails part-way.
        const auto cleanup = qScopeGuard([&] { QFile::remove(path); });
        // Made by a program that runs (this test): only where the entry leads is in question.
        QLockFile maker(virtualPortLockFile(name));
        if (!pty)
            QVERIFY(maker.tryLock(0));

        const QStringList names = systemPortNames();
        QCOMPARE(names.contains(name), listed);
        // A listed entry resolves to its link target; otherwise the name falls back to the device
        // folder, so "entry" becomes "/dev/entry".
        QCOMPARE(QtSerialLine::systemLocation(name), listed ? target : QStringLiteral("/dev/entry"));
    }
    // An entry is a port only while the program that made it runs: its lock names that program
    // and its PID. Once it has ended, the pseudo-terminal the entry leads to may belong to another
    // program: the entry is neither listed nor opened, and is removed with its lock.
    void virtualPortIsOfferedOnlyWhileItsMakerRuns_data() {
        QTest::addColumn<QString>("maker"); // who the entry's lock names
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("opened"); // what START on the entry's name does
        // %1 stands for the ended PID and is filled in at the comparison below.
        const QString stale = QStringLiteral(
            "Nie można otworzyć portu entry: to nieaktualny port wirtualny: program czasomir-clocksim "
            "(PID %1), który go utworzył, już nie działa.\nUruchom symulator ponownie i wybierz port z "
            "listy (COM? → Odświerz).");
        QTest::newRow("fresh: this test made it and runs") << "this test" << true << false << "connected";
        QTest::newRow("stale: its process has ended") << "ended" << false << true << stale;
        // With no lock there is no program name or PID to report, so the message leaves them out.
        QTest::newRow("stale: no lock") << "none" << false << true
                                        << "Nie można otworzyć portu entry: to nieaktualny port wirtualny: "
                                           "program, który go utworzył, już nie działa.\nUruchom symulator "
                                           "ponownie i wybierz port z listy (COM? → Odświerz).";
        QTest::newRow("stale: its PID runs another program now")
            << "another program" << false << true << stale;
        // Nothing tells that such a maker has ended: not offered, but not removed either.
        QTest::newRow("lock of another machine")
            << "another machine" << false << false
            << "Nie można otworzyć portu entry: nie ma takiego urządzenia.\nPodłącz adapter i wybierz port "
               "z listy (COM? → Odświerz).";
    }
    void virtualPortIsOfferedOnlyWhileItsMakerRuns() {
        QFETCH(QString, maker);
        QFETCH(bool, listed);
        QFETCH(bool, removed);
        QFETCH(QString, opened);
        const QString name = QStringLiteral("entry");
        const QString path = virtualPortsFolder() + QLatin1Char('/') + name;
        const QString lockPath = virtualPortLockFile(name);
        // The pseudo-terminal the entry leads to is alive, as one the system has given to another
        // program would be; the test reads what reaches it.
        VirtualPort terminal(QStringLiteral("other"));
        QVERIFY(terminal.isValid());

        const qint64 endedPid = endedProcessId();
        QVERIFY(endedPid > 0);
        const OtherProgram other;
        QVERIFY(other.pid() > 0);

        // Held across both makeEntry calls; the isLocked check below keeps the second call from
        // locking again.
        QLockFile ours(lockPath);
        qint64 pid = 0;
        // Rebuilds the link on each call because listing may have removed a stale entry; it
        // returns false when any step fails.
        const auto makeEntry = [&] {
            QFile::remove(path);
            if (!QFile::link(terminal.slavePath(), path))
                return false;
            const QString host = QSysInfo::machineHostName();
            if (maker == QLatin1String("this test"))
                return ours.isLocked() || ours.tryLock(0);
            if (maker == QLatin1String("none"))
                return !QFile::exists(lockPath);
            // Kept so that the expected refusal can name this PID.
            pid = maker == QLatin1String("ended") ? endedPid : other.pid();
            // The lock has three lines: PID, program name and host name.
            QString lock = QStringLiteral("%1\nczasomir-clocksim\n%2\n").arg(pid).arg(host);
            if (maker == QLatin1String("another machine"))
                lock = QStringLiteral("%1\nczasomir-clocksim\nelsewhere.invalid\n")
                           .arg(QCoreApplication::applicationPid());
            QFile file(lockPath);
            return file.open(QIODevice::WriteOnly) && file.write(lock.toUtf8()) > 0;
        };
        // Declared after ours, so it runs first; a lock held by ours is left for ours' destructor
        // to release.
        const auto cleanup = qScopeGuard([&] {
            QFile::remove(path);
            if (!ours.isLocked())
                QFile::remove(lockPath);
        });

        QVERIFY(makeEntry());
        const QStringList names = systemPortNames();
        QCOMPARE(names.contains(name), listed);
        QVERIFY(names.contains(QStringLiteral("other")));
        // A stale entry loses both its link and its lock during listing; the other-machine entry
        // keeps both.
        QCOMPARE(!QFileInfo(path).isSymLink(), removed);
        QCOMPARE(!QFileInfo::exists(lockPath), removed);

        // START with the entry chosen while it was offered: a stale one is refused by its name.
        QVERIFY(makeEntry());
        SerialPort port;
        port.setPort(name);
        QString refusal;
        try {
            port.Open();
        } catch (const SerialError& failure) {
            // Open reports a refusal by throwing SerialError; its text is what the operator would
            // see.
            refusal = QString::fromStdString(failure.what());
        }
        if (opened == QLatin1String("connected")) {
            QCOMPARE(refusal, QString());
            QVERIFY(port.Connected());
            port.WriteStr(QByteArrayLiteral("\x5A"));
            // The byte arriving at the terminal proves that the port opened the pseudo-terminal
            // behind the link.
            QCOMPARE(terminal.read(1), QByteArrayLiteral("\x5A"));
        } else {
            QCOMPARE(refusal, opened.contains(QLatin1String("%1")) ? opened.arg(pid) : opened);
            QVERIFY(!port.Connected());
            // A bounded wait that returns nothing, so the refused open wrote nothing to another
            // program's terminal.
            QCOMPARE(terminal.read(1, 200), QByteArray()); // nothing reached the other program
        }
        // Open removes a stale entry again, just as listing did.
        QCOMPARE(!QFileInfo(path).isSymLink(), removed);
    }

#endif

    void portListWindowShowsBothColumns() {
        table->devices = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial2", "COM3"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        // Button6 opens the port list window.
        control<QPushButton>(*form, "Button6")->click();
        TFormJakieCOM* window = form->portListWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Porty COM"));
        // PortyCom holds the port names and DevCom the device names, one per line, in table order.
        QCOMPARE(control<QPlainTextEdit>(*window, "PortyCom")->toPlainText(), QStringLiteral("COM1\nCOM3"));
        QCOMPARE(control<QPlainTextEdit>(*window, "DevCom")->toPlainText(),
                 QStringLiteral("\\Device\\Serial0\n\\Device\\Serial2"));

        // "Odświerz" lists again into the same window, which kept its contents meanwhile.
        table->devices = {};
        // Button1 refreshes from the now empty table; START turns off because no port is left.
        control<QPushButton>(*window, "Button1")->click();
        QCOMPARE(control<QPlainTextEdit>(*window, "PortyCom")->toPlainText(), QString());
        QVERIFY(!control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }

    // The window comes up centred on the main window; once up, "Odświerz" and "COM?" leave it
    // where the operator has moved it. Closed and shown again, it is centred again.
    void portListWindowStaysWhereTheOperatorPutIt() {
        table->devices = {{"\\Device\\Serial0", "COM1"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        control<QPushButton>(*form, "Button6")->click();
        TFormJakieCOM* window = form->portListWindow();
        const QPoint centred = window->pos();
        // Frame centres within 4 pixels, measured as the sum of the x and y distances.
        QVERIFY((window->frameGeometry().center() - form->frameGeometry().center()).manhattanLength() <= 4);

        const QPoint placed = centred + QPoint(-150, 90);
        window->move(placed);
        control<QPushButton>(*window, "Button1")->click();
        QCOMPARE(window->pos(), placed);
        control<QPushButton>(*form, "Button6")->click();
        QCOMPARE(window->pos(), placed);

        window->close();
        control<QPushButton>(*form, "Button6")->click();
        // The same window object comes back after closing and is centred again at its first
        // position.
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), centred);
    }

    void unreadableTableKeepsTheEarlierListing() {
        table->devices = {{"a", "COM1"}, {"b", "COM3"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        // Key Down moves the selection from COM1 to COM3.
        QTest::keyClick(control<QComboBox>(*form, "ComCombo"), Qt::Key_Down); // the operator picks COM3
        QCOMPARE(form->comPort().Port(), QStringLiteral("COM3"));

        table->readable = false;
        form->RefreshPortList();
        // The old items survive an unreadable read, but the selection is reset to COM1 even though
        // the operator had chosen COM3.
        QCOMPARE(comboItems(), (QStringList{"COM1", "COM3"}));
        // A refresh always selects the first port again.
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), 0);
        QCOMPARE(form->comPort().Port(), QStringLiteral("COM1"));
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }

    void leavingTheListWithNothingSelectedDisablesStart() {
        table->devices = {{"a", "COM1"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
        control<QComboBox>(*form, "ComCombo")->setCurrentIndex(-1);
        QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
        // START is updated when focus leaves the combo; the test sends the FocusOut event
        // directly.
        QCoreApplication::sendEvent(control<QComboBox>(*form, "ComCombo"), &leaving);
        QVERIFY(!control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }
};

CZAS_TEST_MAIN(TstPortDiscovery)
#include "tst_portdiscovery.moc"
