#include "link/portproblem.h"

#include <QtTest>

#include <cerrno>

// What the operator reads when a port will not open or its line goes away, for the causes a test
// cannot bring about on this machine (a device closed to a root user, an unplugged adapter).
class TstPortProblem : public QObject {
    Q_OBJECT

private slots:
    void refusedOpen_data() {
        QTest::addColumn<int>("error"); // what opening the device said
        QTest::addColumn<qint64>("holderPid");
        QTest::addColumn<QString>("holderProgram");
        QTest::addColumn<QString>("expected");
        const QString busy = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: używa go inny program.\nZamknij program, który korzysta "
            "z tego portu (terminal, drugą kopię konsoli), i naciśnij START ponownie.");
        const QString noPermission = QStringLiteral(
            "Nie można otworzyć portu ttyUSB0: brak uprawnień do urządzenia.\nDodaj użytkownika do grupy "
            "dialout (sudo usermod -aG dialout $USER) i zaloguj się ponownie.");
        const QString missing = QStringLiteral("Nie można otworzyć portu ttyUSB0: nie ma takiego urządzenia."
                                               "\nPodłącz adapter i wybierz port z listy (COM? → Odświerz).");
        QTest::newRow("opened exclusively by another program (EBUSY)") << EBUSY << 0LL << "" << busy;
        QTest::newRow("lock file names the holder")
            << EBUSY << 4242LL << "czasomir"
            << "Nie można otworzyć portu ttyUSB0: używa go program czasomir (PID 4242).\n"
               "Zamknij ten program i naciśnij START ponownie.";
        QTest::newRow("lock file names the PID only")
            << EBUSY << 4242LL << ""
            << "Nie można otworzyć portu ttyUSB0: używa go inny program (PID 4242).\n"
               "Zamknij ten program i naciśnij START ponownie.";
        QTest::newRow("device node closed to the user (EACCES)") << EACCES << 0LL << "" << noPermission;
        QTest::newRow("operation not permitted (EPERM)") << EPERM << 0LL << "" << noPermission;
        QTest::newRow("no such file (ENOENT)") << ENOENT << 0LL << "" << missing;
        QTest::newRow("no such device (ENODEV)") << ENODEV << 0LL << "" << missing;
        QTest::newRow("no terminal (ENOTTY)")
            << ENOTTY << 0LL << ""
            << "Nie można otworzyć portu ttyUSB0: to urządzenie nie jest portem szeregowym.";
        QTest::newRow("anything else keeps the system's words (EIO)")
            << EIO << 0LL << ""
            << "Nie można otworzyć portu ttyUSB0: Input/output error";
    }
    void refusedOpen() {
        QFETCH(int, error);
        QFETCH(qint64, holderPid);
        QFETCH(QString, holderProgram);
        QFETCH(QString, expected);
        const OpenRefusal refusal{
            problemFromErrno(error), QStringLiteral("Input/output error"), {holderPid, holderProgram}};
        QCOMPARE(openFailureMessage(QStringLiteral("ttyUSB0"), refusal), expected);
    }

    void lostLine_data() {
        QTest::addColumn<bool>("pseudoTerminal");
        QTest::addColumn<bool>("deviceStillThere");
        QTest::addColumn<QString>("expected");
        const QString farEnd = QStringLiteral(
            "Utracono połączenie z portem ttyUSB0: druga strona się rozłączyła (zakończył się program po "
            "drugiej stronie portu wirtualnego).\nUruchom go ponownie i naciśnij START.");
        QTest::newRow("pseudo-terminal: the program at its far end ended") << true << false << farEnd;
        QTest::newRow("pseudo-terminal hung up, node still there") << true << true << farEnd;
        QTest::newRow("serial device gone: adapter unplugged")
            << false << false
            << "Utracono połączenie z portem ttyUSB0: urządzenie zostało odłączone od komputera.\n"
               "Podłącz adapter ponownie i naciśnij START.";
        QTest::newRow("serial device hung up where it is")
            << false << true
            << "Utracono połączenie z portem ttyUSB0: linia została zerwana.\n"
               "Sprawdź adapter i przewody, potem naciśnij START.";
    }
    void lostLine() {
        QFETCH(bool, pseudoTerminal);
        QFETCH(bool, deviceStillThere);
        QFETCH(QString, expected);
        QCOMPARE(
            lineLostMessage(QStringLiteral("ttyUSB0"), lineLossProblem(pseudoTerminal, deviceStillThere)),
            expected);
    }
};

QTEST_APPLESS_MAIN(TstPortProblem)
#include "tst_portproblem.moc"
