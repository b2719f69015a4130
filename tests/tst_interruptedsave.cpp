#include "settings/settingsfile.h"
#include "support/settingsfiles.h"
#include "support/temphome.h"

#include <QtTest>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Two settings files of different lengths, so that a file cut short, or one mixing the two, is
// neither of them: the initial window's and this one.
SettingsData otherSettings() {
    SettingsData d;
    d.portIndex = 2;
    d.names = {QStringLiteral("Hala główna"), QStringLiteral("Basen"), QString(), QStringLiteral("Boisko")};
    d.active = {true, false, true, false};
    d.displayOff = {false, true, false, false};
    d.brightness = {1, 2, 0, 3};
    d.rtcMode = {false, true, false, true};
    d.autoConnect = true;
    return d;
}

// The saving side: saves without end, starting with the file that is not on disk, and reports each
// completed save with one byte on `done`, until killed. Runs in a forked child of a process without
// an application object, so it owns no threads and no locks; it never returns into the test.
[[noreturn]] void saveUntilKilled(const QString& path, const EncodedSettings& a, const EncodedSettings& b,
                                  bool startWithA, int done) {
    bool writeA = startWithA;
    for (int i = 0; i < 1000000; ++i) { // a bound, in case the test is gone without killing it
        try {
            writeSettingsFile(path, writeA ? a.buffer : b.buffer, writeA ? a.size : b.size);
        } catch (...) {
            _exit(2);
        }
        if (::write(done, "s", 1) != 1)
            _exit(3);
        writeA = !writeA;
    }
    _exit(4);
}

} // namespace

class TstInterruptedSave : public QObject {
    Q_OBJECT

private slots:
    // The console killed at any moment while saving never leaves a damaged settings file: what
    // is on disk afterwards is the file of one save or of the other, whole.
    void killedWhileSavingLeavesAWholeFile() {
        TempHome home;
        const QString path = settingsFilePath();
        const EncodedSettings a(initialSettings());
        const EncodedSettings b(otherSettings());
        QVERIFY(a.bytes() != b.bytes());

        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> delay(0, 2500); // microseconds

        const int runs = 200;
        const int killedBeforeAnySave = 5; // the first runs may end before the file was ever written
        bool saved = false;                // a save has completed in some run
        QByteArray before;
        for (int run = 0; run < runs; ++run) {
            int done[2];
            QCOMPARE(::pipe(done), 0);
            const pid_t child = fork();
            QVERIFY2(child >= 0, "fork failed");
            if (child == 0) {
                ::close(done[0]);
                saveUntilKilled(path, a, b, before != a.bytes(), done[1]);
            }
            ::close(done[1]);
            // After the first runs, wait for one completed save, so that the kill falls anywhere in
            // the saves that follow rather than mostly before the first one.
            char byte = 0;
            if (run >= killedBeforeAnySave)
                QVERIFY2(::read(done[0], &byte, 1) == 1, "the saving side failed");
            ::usleep(delay(random));
            QCOMPARE(::kill(child, SIGKILL), 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                     qPrintable(QStringLiteral("the saving side ended by itself, status %1").arg(status)));
            saved = saved || byte != 0 || ::read(done[0], &byte, 1) == 1;
            ::close(done[0]);

            QFile file(path);
            if (!file.exists()) {
                QVERIFY2(!saved && before.isEmpty(),
                         qPrintable(QStringLiteral("run %1: the file is gone").arg(run)));
                continue;
            }
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray now = file.readAll();
            QVERIFY2(now == a.bytes() || now == b.bytes(),
                     qPrintable(QStringLiteral("run %1: damaged file %2").arg(run).arg(now.toHex(' '))));
            before = now;
        }
    }
};

QTEST_APPLESS_MAIN(TstInterruptedSave)
#include "tst_interruptedsave.moc"
