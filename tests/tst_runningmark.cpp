// The mark of a running console: on Windows the named mutex that the installer and the
// uninstaller look for before they touch the program's files, on Linux a shared lock on a file in
// the temporary folder. The question RunningMark::consoleRuns() asks it as they do.
#include "shell/runningmark.h"

#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>
#else
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>
#endif

class TstRunningMark : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifndef Q_OS_WIN
        // A temporary folder of the test's own: a console that runs meanwhile on this PC (another
        // test's, a developer's) holds its mark in /tmp, not here.
        QVERIFY(folder_.isValid());
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
        QCOMPARE(QDir::tempPath(), folder_.path());
#endif
    }

    void init() {
        QVERIFY(!RunningMark::consoleRuns());
    }

    void markLastsAsLongAsTheConsole() {
        auto console = std::make_unique<RunningMark>();
        QVERIFY(RunningMark::consoleRuns());
        // Asking takes nothing away: the mark is still there, and asked again.
        QVERIFY(RunningMark::consoleRuns());
        console.reset();
        QVERIFY(!RunningMark::consoleRuns());
    }

    // Two consoles hold one mark: it stays while either runs, whichever ends first.
    void markStaysWhileAnyConsoleRuns_data() {
        QTest::addColumn<bool>("firstEndsFirst");
        QTest::newRow("first ends first") << true;
        QTest::newRow("second ends first") << false;
    }
    void markStaysWhileAnyConsoleRuns() {
        QFETCH(bool, firstEndsFirst);
        auto first = std::make_unique<RunningMark>();
        auto second = std::make_unique<RunningMark>();
        (firstEndsFirst ? first : second).reset();
        QVERIFY(RunningMark::consoleRuns());
        (firstEndsFirst ? second : first).reset();
        QVERIFY(!RunningMark::consoleRuns());
    }

#ifdef Q_OS_WIN
    // A console of another user, and the installer run by an administrator, may wait on the mark:
    // everyone may (WD), and no one but its maker, the system and the administrators may do more.
    void everyoneMayWaitOnTheMark() {
        RunningMark console;
        HANDLE mark = OpenMutexW(READ_CONTROL, FALSE, RunningMarkName);
        QVERIFY2(mark, qPrintable(QString::number(GetLastError())));
        DWORD size = 0;
        GetKernelObjectSecurity(mark, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        QByteArray descriptor(static_cast<qsizetype>(size), '\0');
        const bool read =
            GetKernelObjectSecurity(mark, DACL_SECURITY_INFORMATION, descriptor.data(), size, &size);
        const DWORD error = GetLastError();
        CloseHandle(mark);
        QVERIFY2(read, qPrintable(QString::number(error)));
        LPWSTR text = nullptr;
        QVERIFY(ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
        const QString dacl = QString::fromWCharArray(text);
        LocalFree(text);
        QVERIFY2(dacl.contains(QStringLiteral("(A;;0x100000;;;WD)")), qPrintable(dacl));
        QCOMPARE(dacl.count(QStringLiteral(";;;WD)")), 1);
    }
#else
    // A console in another process that is killed leaves the mark's file behind, but not the
    // mark: only a held lock counts, so a console that ended abruptly blocks nothing.
    void killedConsoleLeavesNoMark() {
        const pid_t console = ::fork();
        QVERIFY(console >= 0);
        if (console == 0) {
            RunningMark mark;
            ::pause();
            ::_exit(0);
        }
        const auto killConsole = [console] {
            ::kill(console, SIGKILL);
            ::waitpid(console, nullptr, 0);
        };
        // Killed however the test ends, so that no copy of it is left waiting.
        auto killedAtEnd = qScopeGuard(killConsole);
        QTRY_VERIFY_WITH_TIMEOUT(RunningMark::consoleRuns(), 10'000);
        killedAtEnd.dismiss();
        killConsole();
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("czasomir-console.mark"))));
        QVERIFY(!RunningMark::consoleRuns());
    }

private:
    QTemporaryDir folder_;
#endif
};

QTEST_APPLESS_MAIN(TstRunningMark)
#include "tst_runningmark.moc"
