/*
 * Runs the clock simulator as a separate process and checks it only from outside: its command
 * line, exit statuses, stderr messages, its trace on stdout and in a JSON file, and the symlink it
 * registers in the temporary home's runtime folder. Each test starts the program through
 * startSimulator, which records the QProcess in running so that cleanup, called by QtTest after
 * every test function, can stop and delete whatever is still alive. The console side of the line
 * is either a ConsoleEnd that opens the registered pseudo-terminal raw and non-blocking, or a
 * VirtualPort pair whose path is passed with --port. Waits for the simulator's output, exit or
 * link are capped by Patience, so a hang shows as a failure instead of a stuck run.
 */
#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "support/hex.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int Patience = 10000; // ms; only to catch a hang

// The console's end of the line: the virtual port opened as a plain raw terminal.
class ConsoleEnd {
public:
    // O_NOCTTY keeps the test process from taking the pseudo-terminal as its controlling terminal,
    // and O_NONBLOCK lets reads return at once so that poll does all the waiting; if open fails,
    // fd_ stays negative and isOpen reports it.
    explicit ConsoleEnd(const QString& port) {
        fd_ = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return;
        // cfmakeraw turns off echo, line buffering and byte translation, so binary frames pass
        // through exactly as written.
        termios raw{};
        tcgetattr(fd_, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd_, TCSANOW, &raw);
    }
    // Closes only a descriptor that was opened, so a failed open leaves nothing to release.
    ~ConsoleEnd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // True only when the whole array went out in one call; a short write, or a failed one such as
    // EAGAIN on the non-blocking descriptor, gives false.
    bool write(const QByteArray& bytes) {
        return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    // Reads until `count` bytes have come or the patience runs out.
    QByteArray read(int count) {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        // Polls in 100 ms slices so the Patience deadline is checked between them. The result can
        // be shorter than count after a hang-up or timeout. It can also be longer, because one
        // read takes up to 256 bytes.
        while (got.size() < count && timer.elapsed() < Patience) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // Without this break, a hung-up line would keep poll returning at once and the loop
            // would spin until Patience ran out.
            if (p.revents & (POLLHUP | POLLERR))
                break;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got;
    }
    // Waits for the far end to go away.
    bool hungUp() {
        QElapsedTimer timer;
        timer.start();
        // Either POLLHUP/POLLERR from poll or EIO from read counts as the far end having gone. The
        // read in between also drains any bytes still sent, and on the non-blocking descriptor it
        // returns at once when there are none. Gives false only if neither sign comes within
        // Patience.
        while (timer.elapsed() < Patience) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLERR)))
                return true;
            char buffer[256];
            if (::read(fd_, buffer, sizeof buffer) < 0 && errno == EIO)
                return true;
        }
        return false;
    }

private:
    // Negative when open failed; isOpen is the check for it.
    int fd_ = -1;
};
} // namespace

// QtTest runs each private slot as a test function in declaration order and calls cleanup after
// each one; a slot ending in _data supplies rows to the function of the same name.
class TstClockSimProcess : public QObject {
    Q_OBJECT
private:
    // One temporary home serves every test of this object, so files left by an earlier test or
    // row, such as the fifo or a trace file, can still be there.
    TempHome home;
    // Every process startSimulator launched; it stays here until cleanup deletes it.
    QList<QProcess*> running;

    // The simulator's port links are looked for here; only staleEntryIsReplaced writes into the
    // folder itself.
    QString portsFolder() const { return home.runtime() + QStringLiteral("/czasomir/ports"); }
    QString link(const QString& name = QStringLiteral("clocksim")) const {
        return portsFolder() + QLatin1Char('/') + name;
    }

    // Returns without waiting for the program to start, so a failed start shows up only in the
    // later waits. The process is recorded before returning so that cleanup reaches it even when a
    // QVERIFY leaves the test early.
    QProcess* startSimulator(const QStringList& arguments) {
        auto* process = new QProcess(this);
        process->setProgram(QStringLiteral(CLOCKSIM_PATH));
        process->setArguments(arguments);
        process->start();
        running << process;
        return process;
    }
    // The simulator's port is there: its link, and the pseudo-terminal the link names.
    bool linkReady(const QString& name = QStringLiteral("clocksim")) const {
        const QFileInfo info(link(name));
        return info.isSymLink() && QFileInfo::exists(info.symLinkTarget());
    }
    // Waits until the simulator's trace on stdout holds `text`.
    static bool traceShows(QProcess* process, const QByteArray& text) {
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(text) && timer.elapsed() < Patience) {
            process->waitForReadyRead(100);
            seen += process->readAllStandardOutput();
        }
        return seen.contains(text);
    }
    // Sends SIGTERM and passes only on a normal exit, not death by a signal, with the given code
    // within Patience.
    static bool endsWith(QProcess* process, int status) {
        process->terminate(); // SIGTERM
        return process->waitForFinished(Patience) && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == status;
    }

private slots:
    // Runs after every test function, whether it failed or not. A process still running gets
    // SIGTERM and up to Patience to end before it is deleted, so no simulator keeps a link name
    // into the next test.
    void cleanup() {
        for (QProcess* process : std::as_const(running)) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(Patience);
            }
            delete process;
        }
        running.clear();
    }

    // What the simulator does is told once, in docs/clocksim.md; --help prints that page whole,
    // then the options.
    void helpPrintsItsPage() {
        // QFINDTESTDATA locates the page. The heading check proves real content was read, since
        // contains with an empty text would pass on any help output.
        QFile page(QFINDTESTDATA("../docs/clocksim.md"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY(text.contains(QStringLiteral("## The clocks")));
        QProcess* simulator = startSimulator({QStringLiteral("--help")});
        QVERIFY(simulator->waitForFinished(Patience));
        QCOMPARE(simulator->exitCode(), 0);
        const QString help = QString::fromUtf8(simulator->readAllStandardOutput());
        QVERIFY2(help.contains(text), qPrintable(help.left(400)));
        // indexOf gives -1 for a missing option, which is never greater than the page's position,
        // so an absent option also fails this check.
        QVERIFY(help.indexOf(QStringLiteral("--drop-replies <share>")) > help.indexOf(text));
        QVERIFY(simulator->readAllStandardError().isEmpty());
    }

    void answersAPollAndRemovesItsEntryOnSigterm() {
        // The status check below expects clock 2 to report the second value of this list, written
        // with a decimal comma.
        QProcess* simulator = startSimulator({QStringLiteral("--volts"), QStringLiteral("12.0,11.42")});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(), Patience);
        {
            ConsoleEnd console(link());
            QVERIFY(console.isOpen());
            QVERIFY(console.write(bus::buildFrame(2, bus::SettingsPoll(0xE0))));
            bus::FrameParser parser;
            // One read of 8 bytes must be enough for feed to give back a whole frame.
            const auto frame = parser.feed(console.read(8));
            QVERIFY(frame);
            const auto status = bus::decodeStatus(frame->address, frame->payload);
            QVERIFY(status);
            QCOMPARE(status->clock, 2);
            QCOMPARE(status->timeText, QStringLiteral("00:00"));
            QCOMPARE(status->voltageText, QStringLiteral("11,42 V"));
        }
        // After SIGTERM both the link and the hidden lock file in the ports folder must be gone,
        // and stdout must describe the poll that was answered.
        QVERIFY(endsWith(simulator, 0));
        QVERIFY(!QFileInfo(link()).isSymLink());
        QVERIFY(!QFileInfo::exists(portsFolder() + QStringLiteral("/.clocksim.lock")));
        QVERIFY(simulator->readAllStandardOutput().contains(
            "poll clock 2: count down, brightness 3, display on"));
    }

    void nameHeldByARunningSimulatorIsRefused() {
        QProcess* first = startSimulator({QStringLiteral("--name"), QStringLiteral("bench")});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(QStringLiteral("bench")), Patience);
        const QString target = QFileInfo(link(QStringLiteral("bench"))).symLinkTarget();

        // The second start must end with status 1 and leave the first simulator's link pointing at
        // the same pseudo-terminal, so a refused start does not replace a live entry.
        QProcess* second = startSimulator({QStringLiteral("--name"), QStringLiteral("bench")});
        QVERIFY(second->waitForFinished(Patience));
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->readAllStandardError().contains("in use"));
        QCOMPARE(QFileInfo(link(QStringLiteral("bench"))).symLinkTarget(), target);
        QVERIFY(endsWith(first, 0));
    }

    void staleEntryIsReplaced() {
        QDir().mkpath(portsFolder());
        // A link to a pseudo-terminal number assumed not to exist stands for an entry left behind.
        // The new simulator passes only if it replaces the link, because linkReady requires an
        // existing target.
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), link(QStringLiteral("old"))));
        QProcess* simulator = startSimulator({QStringLiteral("--name"), QStringLiteral("old")});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(QStringLiteral("old")), Patience);
        QVERIFY(endsWith(simulator, 0));
    }

    // On a port that already exists (here the console's side of a pseudo-terminal pair, as one end
    // of a null-modem pair would be) the clocks answer as on the simulator's own virtual port.
    void answersAPollOnANamedPort() {
        VirtualPort line(QStringLiteral("pair"));
        QVERIFY(line.isValid());
        QProcess* simulator = startSimulator({QStringLiteral("--port"), line.slavePath(),
                                              QStringLiteral("--volts"), QStringLiteral("12.0,11.42")});
        // The trace line naming the port shows the simulator has opened it before the poll is
        // written.
        QVERIFY(traceShows(simulator, "port " + line.slavePath().toUtf8()));
        line.write(hex("5A 02 01 E0 3D")); // poll clock 2: count down, brightness 3, display on
        // clock 2 replies 00:00, 11,42 V
        QCOMPARE(line.read(8, Patience).toHex(' '), hex("5A 02 04 00 00 03 26 89").toHex(' '));
        QVERIFY(endsWith(simulator, 0));
        QVERIFY(!QFileInfo(link()).isSymLink()); // no virtual port of its own
    }

    // The far side of the named port goes away: the simulator says so and ends with status 1.
    void namedPortGoingAwayEndsTheSimulator() {
        VirtualPort line(QStringLiteral("pair"));
        QVERIFY(line.isValid());
        QProcess* simulator = startSimulator({QStringLiteral("--port"), line.slavePath()});
        QVERIFY(traceShows(simulator, "port " + line.slavePath().toUtf8()));
        line.hangUp();
        QVERIFY(simulator->waitForFinished(Patience));
        QCOMPARE(simulator->exitCode(), 1);
        QVERIFY2(simulator->readAllStandardError().contains("has gone"), "no word of the lost port");
    }

    void portThatCannotBeOpenedIsRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing")
            << QStringLiteral("/dev/ttyCZASOMIR-none")
            << QStringLiteral("cannot open the port /dev/ttyCZASOMIR-none: No such file or directory");
        // A bare name is expected to be reported under /dev/. /dev/null opens but fails the
        // serial-port check, so both kinds of refusal are covered.
        QTest::newRow("bare name, missing")
            << QStringLiteral("ttyCZASOMIR-none")
            << QStringLiteral("cannot open the port /dev/ttyCZASOMIR-none: No such file or directory");
        QTest::newRow("no serial port")
            << QStringLiteral("/dev/null")
            << QStringLiteral("cannot open the port /dev/null: not a serial port");
    }
    // Expects status 1 and one message line prefixed with the program's name, with trimmed
    // dropping the newline. Nothing may reach stdout, so no port trace is printed for a port that
    // failed.
    void portThatCannotBeOpenedIsRefused() {
        QFETCH(QString, port);
        QFETCH(QString, message);
        QProcess* simulator = startSimulator({QStringLiteral("--port"), port});
        QVERIFY(simulator->waitForFinished(Patience));
        QCOMPARE(simulator->exitCode(), 1);
        QCOMPARE(QString::fromUtf8(simulator->readAllStandardError()).trimmed(),
                 QStringLiteral("czasomir-clocksim: ") + message);
        QVERIFY(simulator->readAllStandardOutput().isEmpty());
    }

    // A bad value gives status 2 and a message that names its option, at once: nothing is
    // registered and no file is waited on. "@fifo" and "@folder" stand for a FIFO without a reader
    // and a folder made in the test's home.
    void badOptionsGiveStatus2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named"); // what the message names
        // row covers the common case of one option and its value, where the option itself must
        // appear in the message. The unknown-option row instead expects only the bare word baud.
        const auto row = [](const char* name, const QString& option, const QString& value) {
            QTest::newRow(name) << QStringList{option, value} << option;
        };
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--baud"), QStringLiteral("9600")} << QStringLiteral("baud");
        row("clock 5", QStringLiteral("--clocks"), QStringLiteral("1,5"));
        row("share above 1", QStringLiteral("--drop-replies"), QStringLiteral("1.5"));
        row("voltage not a number", QStringLiteral("--volts"), QStringLiteral("12.0,twelve"));
        // --port together with --name must be refused, and the message must name --port.
        QTest::newRow("named port and virtual port")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("--name"),
                           QStringLiteral("bench")}
            << QStringLiteral("--port");
        // Numbers to a parser of floating-point text, but no voltage and no share.
        row("voltage NaN", QStringLiteral("--volts"), QStringLiteral("nan"));
        row("second voltage NaN", QStringLiteral("--volts"), QStringLiteral("12.0,NaN"));
        row("voltage infinite", QStringLiteral("--volts"), QStringLiteral("inf"));
        row("voltage minus infinity", QStringLiteral("--volts"), QStringLiteral("12.0,-inf"));
        row("dropped replies NaN", QStringLiteral("--drop-replies"), QStringLiteral("nan"));
        row("dropped replies infinite", QStringLiteral("--drop-replies"), QStringLiteral("infinity"));
        row("corrupt NaN", QStringLiteral("--corrupt"), QStringLiteral("NaN"));
        row("junk NaN", QStringLiteral("--junk"), QStringLiteral("-nan"));
        row("junk-start NaN", QStringLiteral("--junk-start"), QStringLiteral("nan"));
        // Only a regular file takes the trace.
        row("trace to a FIFO without a reader", QStringLiteral("--trace-json"), QStringLiteral("@fifo"));
        row("trace to a folder", QStringLiteral("--trace-json"), QStringLiteral("@folder"));
        row("trace to a character device", QStringLiteral("--trace-json"), QStringLiteral("/dev/null"));
    }
    void badOptionsGiveStatus2() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const QString fifo = home.path() + QStringLiteral("/trace.fifo");
        const QString folder = home.path() + QStringLiteral("/trace.folder");
        // The fifo is removed first because mkfifo fails on an existing path and the home is
        // shared across rows. Every row gets a fresh fifo and folder, whether it uses the
        // placeholders or not.
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(folder));
        arguments.replaceInStrings(QStringLiteral("@fifo"), fifo);
        arguments.replaceInStrings(QStringLiteral("@folder"), folder);

        QProcess* simulator = startSimulator(arguments);
        // Opening a FIFO without a reader for writing blocks, so a timeout here means the
        // simulator waited on the file instead of rejecting it.
        QVERIFY2(simulator->waitForFinished(Patience), "the simulator did not end");
        QCOMPARE(simulator->exitStatus(), QProcess::NormalExit);
        QCOMPARE(simulator->exitCode(), 2);
        const QString said = QString::fromUtf8(simulator->readAllStandardError());
        QVERIFY2(said.contains(named), qPrintable(said));
        // No link may appear, and the fifo and folder must still stand, so a rejected trace target
        // is neither replaced nor deleted.
        QVERIFY(!QFileInfo(link()).isSymLink());
        QVERIFY(QFileInfo::exists(fifo) && QFileInfo(folder).isDir()); // left as they were
    }

    // A trace file that is there already is emptied and written; one that is not is created.
    void traceGoesToARegularFile_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("new file") << false;
        QTest::newRow("file written before") << true;
    }
    void traceGoesToARegularFile() {
        QFETCH(bool, present);
        const QString path = home.path() + QStringLiteral("/again.json");
        // Removed first because the home is shared across rows. The present row then fills the
        // file with 4096 'x' bytes, none of which may survive.
        QFile::remove(path);
        if (present) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(4096, 'x'));
        }
        QProcess* simulator = startSimulator({QStringLiteral("--trace-json"), path});
        // The port line on stdout shows setup is done, so the first note is in the file before
        // SIGTERM.
        QVERIFY(traceShows(simulator, "port "));
        QVERIFY(endsWith(simulator, 0));
        QFile trace(path);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QByteArray first = trace.readLine();
        const QJsonObject note = QJsonDocument::fromJson(first).object();
        // The first line must be this run's opening note, not a leftover from the earlier content.
        QCOMPARE(note.value(QStringLiteral("dir")).toString(), QStringLiteral("note"));
        QVERIFY2(note.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("port ")),
                 first.constData());
        QVERIFY(!trace.readAll().contains("xxxxxxxx")); // nothing of what stood there before
    }

    void writesTheLoadedImage() {
        const QString out = home.path() + QStringLiteral("/images");
        QProcess* simulator = startSimulator({QStringLiteral("--no-pacing"), QStringLiteral("--clocks"),
                                              QStringLiteral("4"), QStringLiteral("--firmware-out"), out,
                                              QStringLiteral("--trace-json"), home.path() + "/trace.json"});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(), Patience);
        QByteArray image;
        // k * 13 truncated to a byte gives 0, 13, 26, and for k = 20 gives 260 - 256 = 4. Since 13
        // is odd, all 150 bytes differ, so misplaced blocks would show.
        for (int k = 0; k < 150; ++k)
            image.append(static_cast<char>(k * 13));
        {
            ConsoleEnd console(link());
            QVERIFY(console.write(bus::buildFrame(bus::clockAddress(4, true), bus::FirmwareEnter())));
            // The block count and each block's bytes come from the bus helpers, and each block
            // waits for a single '!' before the next one is sent.
            for (int k = 0; k < bus::firmwareBlockCount(image.size()); ++k) {
                const QByteArray block = bus::buildFrame(
                    bus::FirmwareBlockAddress,
                    bus::FirmwareBlock(static_cast<quint8>(k), bus::firmwareBlockBytes(image, k)));
                QVERIFY(console.write(block));
                QCOMPARE(console.read(1), QByteArray("!"));
            }
            QVERIFY(console.write(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd())));
            // The image file appears only some time after the end frame, so the folder is polled
            // until it holds exactly one file.
            QTRY_COMPARE_WITH_TIMEOUT(QDir(out).entryList(QDir::Files).size(), 1, Patience);
        }
        const QString file = QDir(out).entryInfoList(QDir::Files).first().filePath();
        QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("clock4-")));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The 150 loaded bytes come back padded with 0xFF to 192 bytes, that is 42 filler bytes.
        QCOMPARE(written.readAll(), image + QByteArray(192 - 150, '\xFF'));
        QVERIFY(endsWith(simulator, 0));

        QFile trace(home.path() + "/trace.json");
        QVERIFY(trace.open(QIODevice::ReadOnly));
        int lastAcks = 0;
        // Counts the tx trace entries saying that clock 4 acknowledges block 2; exactly one must
        // be found.
        for (const QByteArray& line : trace.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("dir") == "tx" && entry.value("text") == "clock 4 acknowledges block 2")
                ++lastAcks;
        }
        QCOMPARE(lastAcks, 1);
    }

    void hangsUpTheLine() {
        // With --hangup-after-ms 300, the console must see the line drop within Patience. The link
        // must then disappear, and the simulator must still exit 0 on SIGTERM.
        QProcess* simulator = startSimulator({QStringLiteral("--hangup-after-ms"), QStringLiteral("300")});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(), Patience);
        ConsoleEnd console(link());
        QVERIFY(console.isOpen());
        QVERIFY(console.hungUp());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link()).isSymLink(), Patience);
        QVERIFY(endsWith(simulator, 0));
    }

    // A hang-up at a point in the console's traffic: the line holds until the Nth byte comes.
    void hangsUpTheLineAfterBytes() {
        QProcess* simulator = startSimulator({QStringLiteral("--hangup-after-bytes"), QStringLiteral("10")});
        QTRY_VERIFY_WITH_TIMEOUT(linkReady(), Patience);
        ConsoleEnd console(link());
        QVERIFY(console.isOpen());
        // Nine bytes are one short of the limit of 10. After a 300 ms pause the link must still be
        // there, and only the tenth byte may bring the hang-up.
        QVERIFY(console.write(QByteArray(9, '\x11')));
        QTest::qWait(300);
        QVERIFY(QFileInfo(link()).isSymLink());
        QVERIFY(console.write(QByteArray(1, '\x11')));
        QVERIFY(console.hungUp());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link()).isSymLink(), Patience);
        QVERIFY(endsWith(simulator, 0));
    }
};

// Provides a main with a QCoreApplication, which is enough for QProcess. The moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstClockSimProcess)
#include "tst_clocksim_process.moc"
