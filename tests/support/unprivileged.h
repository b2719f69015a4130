#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

// Root is refused nothing: it opens a device of mode 000 or one another program holds
// exclusively, reads a file of mode 000 and searches a folder of mode 000. So a test row that
// checks what the system refuses a user cannot check it as root, which is how CI runs the tests.
// There the row runs again in a copy of the test program started as the user nobody (setpriv,
// from util-linux), which runs just that row and sets up what it needs itself, as nobody; the row
// passes when it passes there. Run as any other user, the row runs in place.
namespace unprivileged {

// Set in the copy, which must not be root.
constexpr const char* RowVariable = "CZAS_UNPRIVILEGED_ROW";

inline bool asRoot() {
    return ::geteuid() == 0;
}

// Runs the current row of `testClass` as nobody. Empty when the row passed there; else why not,
// with the copy's output.
inline QString runCurrentRow(const char* testClass) {
    if (qEnvironmentVariableIsSet(RowVariable))
        return QStringLiteral("the unprivileged run of the row is still root");
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return QStringLiteral("there is no user nobody to run the row as");

    // A folder of nobody's own, with a copy of the program (the build folder may be closed to
    // other users); it is also the copy's home and temporary folder.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return QStringLiteral("cannot make a folder for the unprivileged run: ") + sandbox.errorString();
    if (::chown(QFile::encodeName(sandbox.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        return QStringLiteral("cannot give %1 to nobody").arg(sandbox.path());
    const QString original = QCoreApplication::applicationFilePath();
    const QString program = sandbox.path() + QLatin1Char('/') + QFileInfo(original).fileName();
    if (!QFile::copy(original, program))
        return QStringLiteral("cannot copy %1 to %2").arg(original, program);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RowVariable), QStringLiteral("1"));
    for (const char* folder : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(folder), sandbox.path());
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.setWorkingDirectory(sandbox.path());
    copy.start(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"), program,
                function + QLatin1Char(':') + tag});
    if (!copy.waitForStarted(10'000))
        return QStringLiteral("cannot start setpriv (util-linux): ") + copy.errorString();
    // A time-out only against a hang: the row takes well under a second.
    const bool finished = copy.waitForFinished(120'000);
    if (!finished) {
        copy.kill();
        copy.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(copy.readAll());
    const QString passed =
        QStringLiteral("PASS   : %1::%2(%3)").arg(QString::fromLatin1(testClass), function, tag);
    if (!finished || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0 ||
        !output.contains(passed))
        return QStringLiteral("the row, run as nobody (%1), did not pass:\n%2")
            .arg(finished ? QStringLiteral("exit code %1").arg(copy.exitCode()) : QStringLiteral("hung"),
                 output);
    return {};
}

} // namespace unprivileged

// In a test function: as root, runs the current row as nobody and ends it with that run's verdict.
#define CZAS_RUN_ROW_UNPRIVILEGED()                                                                          \
    do {                                                                                                     \
        if (unprivileged::asRoot()) {                                                                        \
            const QString failure = unprivileged::runCurrentRow(metaObject()->className());                  \
            QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
#else
// Elsewhere no row depends on who runs it.
#define CZAS_RUN_ROW_UNPRIVILEGED()                                                                          \
    do {                                                                                                     \
    } while (false)
#endif
