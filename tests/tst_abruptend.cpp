#include "console/czasomir.h"
#include "link/portsystem.h"
#include "settings/fileaccess.h"
#include "settings/settingsfile.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/settingsfiles.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int Patience = 15000; // ms; only to catch a hang

// A click that comes through the event loop, as the operator's does: a failure in its handler goes
// to the failure handler.
void clickAsTheOperator(QPushButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(button, QEvent::MetaCall);
}

// Pseudo-terminals opened by the test, as other programs open them: the master sides stay open
// until the test ends.
class Terminals {
public:
    ~Terminals() {
        for (int fd : masters_)
            ::close(fd);
    }
    // Opens terminals until the system gives out `wanted`, or another program has it already; the
    // master side of `wanted` when it is the test's, else -1.
    int takeOver(const QString& wanted) {
        for (int attempt = 0; attempt < 256; ++attempt) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
                return -1;
            masters_.push_back(master);
            if (QString::fromLocal8Bit(::ptsname(master)) == wanted)
                return master;
            if (QFileInfo::exists(wanted))
                return -1; // another program was given it first: the entry leads to its terminal
        }
        return -1;
    }

private:
    std::vector<int> masters_;
};

QByteArray readWaiting(int fd) {
    QByteArray got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    return got;
}

} // namespace

// What a simulator or a console ended from outside leaves behind, and what the next console makes
// of it: a virtual port's entry of a simulator killed outright is no port; a console asked to end
// by a signal ends as when its window is closed, its port's lock file gone with it; a lock file that
// a console killed outright leaves is called stale, not busy.
class TstAbruptEnd : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;

    // The real console, on the virtual port `line`, connected by itself at start.
    static void startConsole(QProcess& console) {
        SettingsData settings = initialSettings();
        settings.autoConnect = true;
        writeFileAtomically(settingsFilePath(), EncodedSettings(settings).bytes());
        console.setProgram(QStringLiteral(CZASOMIR_PATH));
        console.setProcessChannelMode(QProcess::ForwardedChannels);
        console.start();
    }
    // Waits for the console's first frame on `line`.
    static bool polls(VirtualPort& line) { return !line.read(5, Patience).isEmpty(); }

private slots:
    void init() { recorder = std::make_unique<RecordingPrompts>(); }
    void cleanup() { recorder.reset(); }

    // A simulator killed outright leaves its entry behind, leading to a pseudo-terminal number the
    // system then gives to another program. The console, which listed the port while the
    // simulator ran, refuses START on it and writes nothing to that program's terminal.
    void simulatorKilledOutrightLeavesNoPort() {
        QProcess simulator;
        simulator.setProgram(QStringLiteral(CLOCKSIM_PATH));
        simulator.setStandardOutputFile(QProcess::nullDevice());
        simulator.start();
        QVERIFY(simulator.waitForStarted(Patience));
        const QString entry = virtualPortsFolder() + QStringLiteral("/clocksim");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), Patience);
        const QString terminal = QFileInfo(entry).symLinkTarget();
        const qint64 pid = simulator.processId();

        TForm1 form(systemDeviceTable());
        recorder->shown.clear();
        auto* combo = control<QComboBox>(form, "ComCombo");
        QCOMPARE(combo->currentText(), QStringLiteral("clocksim"));

        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QVERIFY(simulator.waitForFinished(Patience));
        QCOMPARE(simulator.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo(entry).isSymLink()); // nothing removed it
        Terminals others;
        const int taken = others.takeOver(terminal);
        QVERIFY2(QFileInfo::exists(terminal), "the entry's terminal number has not been given out again");

        clickAsTheOperator(control<QPushButton>(form, "Button_polacz"));
        QCOMPARE(recorder->boxes(),
                 QStringList{QStringLiteral("error: Nie można otworzyć portu clocksim: to nieaktualny port "
                                            "wirtualny: program czasomir-clocksim (PID %1), który go "
                                            "utworzył, już nie działa.\nUruchom symulator ponownie i wybierz "
                                            "port z listy (COM? → Odświerz).")
                                 .arg(pid)});
        QCOMPARE(connectionLook(form), QStringLiteral("disconnected"));
        if (taken >= 0)
            QCOMPARE(readWaiting(taken), QByteArray());
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(!QFileInfo::exists(virtualPortLockFile(QStringLiteral("clocksim"))));

        form.RefreshPortList();
        for (int i = 0; i < combo->count(); ++i)
            QVERIFY(combo->itemText(i) != QStringLiteral("clocksim"));
    }

    // Ended by the system (kill, a logout, Ctrl+C in its terminal, the terminal closed), the console
    // closes its port, so the port's lock file goes, and ends normally; its settings stay as they
    // were.
    void consoleEndedBySignalLeavesNoLock_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void consoleEndedBySignalLeavesNoLock() {
        QFETCH(int, signal);
        VirtualPort line;
        QVERIFY(line.isValid());
        QProcess console;
        startConsole(console);
        const QByteArray settings = [] {
            QFile file(settingsFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QString lock = serialLockFile(line.slavePath());
        const auto leaveNoLock = qScopeGuard([&] {
            console.kill();
            console.waitForFinished();
            if (lockFileOwner(lock).state != LockFileOwner::Running)
                QFile::remove(lock); // not left in the system's lock folder should the test fail
        });
        QVERIFY(console.waitForStarted(Patience));
        QVERIFY2(polls(line), "the console did not connect");
        QVERIFY2(QFile::exists(lock), qPrintable(lock));
        QCOMPARE(lockFileOwner(lock).holder.pid, console.processId());

        ::kill(static_cast<pid_t>(console.processId()), signal);
        QVERIFY(console.waitForFinished(Patience));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
        QVERIFY2(!QFile::exists(lock), qPrintable(lock));
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settings);
    }

    // A console killed outright (SIGKILL, a crash, a power cut) cannot remove its lock file. The
    // next console is told the lock is stale, where it lies and what to do, not that the port is
    // busy.
    void lockOfAConsoleKilledOutrightIsStale() {
        VirtualPort line;
        QVERIFY(line.isValid());
        QProcess console;
        startConsole(console);
        const QString lock = serialLockFile(line.slavePath());
        const auto leaveNoLock = qScopeGuard([&] {
            console.kill();
            console.waitForFinished();
            QFile::remove(lock);
        });
        QVERIFY(console.waitForStarted(Patience));
        QVERIFY2(polls(line), "the console did not connect");
        const qint64 pid = console.processId();

        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QVERIFY(console.waitForFinished(Patience));
        QVERIFY2(QFile::exists(lock), "the lock file is gone: nothing left to call stale");
        QCOMPARE(
            openFailureMessage(QStringLiteral("testport"), heldLockRefusal(lock, QString())),
            QStringLiteral("Nie można otworzyć portu testport: port blokuje plik %1, pozostawiony przez "
                           "program czasomir (PID %2), który już nie działa.\nNikt nie używa portu: usuń "
                           "ten plik (sudo rm %1) i naciśnij START ponownie.")
                .arg(lock)
                .arg(pid));
    }
};

CZAS_TEST_MAIN(TstAbruptEnd)
#include "tst_abruptend.moc"
