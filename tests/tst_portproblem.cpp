/*
 * Tests that the port layer turns a refused open or a lost line into the exact two-part message
 * the operator reads, one data-driven pair per case. refusedOpen sends an errno through
 * problemFromErrno into an OpenRefusal and renders it with openFailureMessage. heldLock, built
 * only off Windows, writes a lock file into a temporary folder and lets heldLockRefusal judge from
 * it whether the holder still runs. lostLine maps the pseudo-terminal and device-present flags
 * through lineLossProblem and lineLostMessage. Each row compares the whole text, so any change of
 * wording, punctuation or line break fails it.
 */
#include "link/portproblem.h"
#ifndef Q_OS_WIN
#include "link/portsystem.h"
#include "support/processes.h"
#endif

#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

// What the operator reads when a port will not open or its line goes away, for the causes a test
// cannot bring about on this machine (a device closed to a root user, an unplugged adapter).
class TstPortProblem : public QObject {
    Q_OBJECT

private slots:
    void refusedOpen_data() {
        QTest::addColumn<int>("error"); // what opening the device said
        // Zero means no holder is known; the rows pair it with an empty program name to reach the
        // generic texts.
        QTest::addColumn<qint64>("holderPid");
        QTest::addColumn<QString>("holderProgram");
        QTest::addColumn<QString>("expected");
        // Shared by plain EBUSY: with no holder named, the advice lists likely holders instead of
        // naming one.
        const QString busy = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: używa go inny program.\nZamknij program, który korzysta "
            "z tego portu (terminal, drugą kopię konsoli), i naciśnij START ponownie.");
        // EACCES and EPERM both lead to this one text, so the two errno values are not told apart.
        const QString noPermission = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: brak uprawnień do urządzenia.\nDodaj użytkownika do grupy "
            "dialout (sudo usermod -aG dialout $USER) i zaloguj się ponownie.");
        // ENOENT and ENODEV both lead here.
        const QString missing = QStringLiteral("Nie można otworzyć portu ttyUSB0: nie ma takiego urządzenia."
                                               "\nPodłącz adapter i wybierz port z listy (COM? → Odświerz).");
        QTest::newRow("opened exclusively by another program (EBUSY)") << EBUSY << 0LL << "" << busy;
        // With both PID and program known, the message names them and the advice narrows to
        // closing that one program.
        QTest::newRow("lock file names the holder")
            << EBUSY << 4242LL << "czasomir"
            << "Nie można otworzyć portu ttyUSB0: używa go program czasomir (PID 4242).\n"
               "Zamknij ten program i naciśnij START ponownie.";
        // A PID without a program name keeps the generic wording but still adds the PID.
        QTest::newRow("lock file names the PID only")
            << EBUSY << 4242LL << ""
            << "Nie można otworzyć portu ttyUSB0: używa go inny program (PID 4242).\n"
               "Zamknij ten program i naciśnij START ponownie.";
        QTest::newRow("device node closed to the user (EACCES)") << EACCES << 0LL << "" << noPermission;
        QTest::newRow("operation not permitted (EPERM)") << EPERM << 0LL << "" << noPermission;
        QTest::newRow("no such file (ENOENT)") << ENOENT << 0LL << "" << missing;
        QTest::newRow("no such device (ENODEV)") << ENODEV << 0LL << "" << missing;
        // ENOTTY gets a single line with no second line of advice.
        QTest::newRow("no terminal (ENOTTY)")
            << ENOTTY << 0LL << ""
            << "Nie można otworzyć portu ttyUSB0: to urządzenie nie jest portem szeregowym.";
        // Any errno not matched above appends the system's own text unchanged; refusedOpen always
        // passes "Input/output error", which is why it ends this row.
        QTest::newRow("anything else keeps the system's words (EIO)")
            << EIO << 0LL << ""
            << "Nie można otworzyć portu ttyUSB0: Input/output error";
    }
    void refusedOpen() {
        QFETCH(int, error);
        QFETCH(qint64, holderPid);
        QFETCH(QString, holderProgram);
        QFETCH(QString, expected);
        // The holder is the braced pair of PID and program name, and the last member is given as
        // {}.
        const OpenRefusal refusal{
            problemFromErrno(error), QStringLiteral("Input/output error"), {holderPid, holderProgram}, {}};
        // The port name passed here is the one every expected text quotes.
        QCOMPARE(openFailureMessage(QStringLiteral("ttyUSB0"), refusal), expected);
    }

#ifndef Q_OS_WIN
    // A port whose lock file is held: busy while the program that took the lock runs, stale once
    // it has ended (a console ended by SIGKILL, a crash, a power cut), which says where the file is
    // and what to do. QLockFile's files (PID, program, host) and older programs' (the PID alone)
    // both tell.
    void heldLock_data() {
        QTest::addColumn<QString>("lock"); // the lock file's text; %1 this process, %2 an ended one,
                                           // %3 a running program other than this, %4 this host
        QTest::addColumn<QString>("expected");
        // In this text %1 stands for the temporary folder, replaced in heldLock before fill runs,
        // and %2 for the ended PID.
        const QString stale = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: port blokuje plik %1/LCK..ttyUSB0, pozostawiony przez "
            "program czasomir (PID %2), który już nie działa.\nNikt nie używa portu: usuń ten plik (sudo rm "
            "%1/LCK..ttyUSB0) i naciśnij START ponownie.");
        // The text for lock files that prove nothing about a live holder on this host, or that do
        // not exist.
        const QString busyUnknown = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: używa go inny program.\nZamknij program, który korzysta z "
            "tego portu (terminal, drugą kopię konsoli), i naciśnij START ponownie.");
        // The lock names this test process, its executable as @self, and this host, so the holder
        // is running and is named.
        QTest::newRow("held by a program that runs") << "%1\n@self\n%4\n"
                                                     << "Nie można otworzyć portu ttyUSB0: używa go program "
                                                        "@self (PID %1).\nZamknij ten program i naciśnij "
                                                        "START ponownie.";
        // The PID has ended, so the lock is stale and the message gives its path and the command
        // to remove it.
        QTest::newRow("left by a console that has ended") << "%2\nczasomir\n%4\n" << stale;
        // A running PID whose program is not the one the lock names still counts as stale, with %3
        // in place of %2.
        QTest::newRow("its PID runs another program now") << "%3\nczasomir\n%4\n"
                                                          << QString(stale).replace("%2", "%3");
        // The PID-only form with leading spaces must still be read; since it is running, only the
        // PID is named.
        QTest::newRow("PID alone, running") << "      %1\n"
                                            << "Nie można otworzyć portu ttyUSB0: używa go inny program (PID "
                                               "%1).\nZamknij ten program i naciśnij START ponownie.";
        // PID-only and ended: the stale text without a program name.
        QTest::newRow("PID alone, ended")
            << "      %2\n"
            << "Nie można otworzyć portu ttyUSB0: port blokuje plik %1/LCK..ttyUSB0, pozostawiony przez "
               "program (PID %2), który już nie działa.\nNikt nie używa portu: usuń ten plik (sudo rm "
               "%1/LCK..ttyUSB0) i naciśnij START ponownie.";
        // Another host's lock gives the generic busy text even though its PID has ended here.
        QTest::newRow("another machine's") << "%2\nczasomir\nelsewhere.invalid\n" << busyUnknown;
        QTest::newRow("no PID in it") << "czasomir\n" << busyUnknown;
        // An empty row writes no file at all (see the check below), so this tests a lock that is
        // absent.
        QTest::newRow("no lock file") << "" << busyUnknown;
    }
    void heldLock() {
        QFETCH(QString, lock);
        QFETCH(QString, expected);
        // The folder and the lock file in it are removed when the row ends.
        QTemporaryDir folder;
        // Only the file name of this executable is used, as the program the running-holder row
        // expects to be named.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        // Fills %2, the PID the stale rows expect to find not running.
        const qint64 ended = endedProcessId();
        QVERIFY(ended > 0);
        const QString endedPid = QString::number(ended);
        // Its pid fills %3; the object lives until the end of the row.
        const OtherProgram other;
        QVERIFY(other.pid() > 0);
        const QString otherPid = QString::number(other.pid());
        // Takes the text by value, so the row's own string is left untouched.
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("@self"), QFileInfo(self).fileName())
                .replace(QStringLiteral("%1"), QString::number(QCoreApplication::applicationPid()))
                .replace(QStringLiteral("%2"), endedPid)
                .replace(QStringLiteral("%3"), otherPid)
                .replace(QStringLiteral("%4"), QSysInfo::machineHostName());
        };
        // The file's path is handed straight to heldLockRefusal.
        const QString lockFile = folder.filePath(QStringLiteral("LCK..ttyUSB0"));
        if (!lock.isEmpty()) {
            QFile file(lockFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile is closed when the block ends, so the text is on disk before
            // heldLockRefusal reads it.
            file.write(fill(lock).toUtf8());
        }
        // In the expected text %1 is the folder where it names the file, else this process.
        QString wanted = expected;
        // For example, "plik %1/LCK..ttyUSB0" becomes the folder path here, while a later "(PID
        // %1)" is left for fill to replace with this process's PID.
        wanted.replace(QStringLiteral("%1/"), folder.path() + QLatin1Char('/'));
        // The system text given here appears in none of the expected lock messages.
        QCOMPARE(openFailureMessage(QStringLiteral("ttyUSB0"),
                                    heldLockRefusal(lockFile, QStringLiteral("Permission error"))),
                 fill(wanted));
    }
#endif

    void lostLine_data() {
        // Picks between the far-end wording and the adapter wording.
        QTest::addColumn<bool>("pseudoTerminal");
        QTest::addColumn<bool>("deviceStillThere");
        QTest::addColumn<QString>("expected");
        // Used by both pseudo-terminal rows, so for a pseudo-terminal deviceStillThere does not
        // change the message.
        const QString farEnd = QStringLiteral(
            "Utracono połączenie z portem ttyUSB0: druga strona się rozłączyła (zakończył się program po "
            "drugiej stronie portu wirtualnego).\nUruchom go ponownie i naciśnij START.");
        QTest::newRow("pseudo-terminal: the program at its far end ended") << true << false << farEnd;
        QTest::newRow("pseudo-terminal hung up, node still there") << true << true << farEnd;
        // A serial device whose node is gone reads as an unplugged adapter.
        QTest::newRow("serial device gone: adapter unplugged")
            << false << false
            << "Utracono połączenie z portem ttyUSB0: urządzenie zostało odłączone od komputera.\n"
               "Podłącz adapter ponownie i naciśnij START.";
        // A serial device that hung up while its node remains reads as a broken line, with advice
        // to check the cables.
        QTest::newRow("serial device hung up where it is")
            << false << true
            << "Utracono połączenie z portem ttyUSB0: linia została zerwana.\n"
               "Sprawdź adapter i przewody, potem naciśnij START.";
    }
    void lostLine() {
        QFETCH(bool, pseudoTerminal);
        QFETCH(bool, deviceStillThere);
        QFETCH(QString, expected);
        // The two flags become a problem value first, and only that value reaches the message.
        QCOMPARE(
            lineLostMessage(QStringLiteral("ttyUSB0"), lineLossProblem(pseudoTerminal, deviceStillThere)),
            expected);
    }
};

// Only a core application is needed: nothing here shows a widget.
QTEST_GUILESS_MAIN(TstPortProblem)
#include "tst_portproblem.moc"
