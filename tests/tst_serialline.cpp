// The serial line's contract (link/serialline.h, link/serialport.h), held to every line: the fake
// that tests put in the line's place, and the system's own line, Qt's serial port on Linux against
// a pseudo-terminal, Win32SerialLine under Wine against a Linux pseudo-terminal mapped as a COM
// port. Each contract is a test function whose rows are the lines.
//
// The far end plays the same part for every line: the test plays it for the fake and the
// pseudo-terminal; under Wine a CTest fixture plays it (support/pty_far_end.py, in the mode named
// in CZAS_FAR_END_MODE on the port named in CZAS_FAR_END_PORT), and the line's row is there only in
// the run that has the far end it needs (tests/CMakeLists.txt).
#include "bus/frame.h"
#include "link/serialport.h"
#include "support/fakeserialline.h"
#include "support/hex.h"
#include "support/temphome.h"
#ifndef Q_OS_WIN
#include "support/virtualport.h"
#endif

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

namespace {

// The frames of the far end's part (support/pty_far_end.py has the same) and its answers.
const QByteArray Poll1 = bus::buildFrame(0x01, hex("60"));
const QByteArray Poll2 = bus::buildFrame(0x02, hex("60"));
const QByteArray TimeBroadcast = bus::buildFrame(0xFF, QByteArray("130509"));
const QByteArray Answer1 = hex("5A 01 04 12 34 03 26 CE");
const QList<QByteArray> Answer2 = {hex("5A 02 04"), hex("11 30 03 20 C4")};
constexpr int PiecePauseMs = 300;
// Longer than any of the far end's parts takes, even on a loaded machine: only a hang runs into it.
constexpr int PatienceMs = 10000;
// More than any port keeps without its far end reading.
const QByteArray Flood(256 * 1024, '\x55');

// The far end of the line. Each part starts with reading the frame the console has just written,
// exactly; false when it was not that.
class FarEnd {
public:
    virtual ~FarEnd() = default;
    // The line the console's port speaks through; taken once.
    virtual std::unique_ptr<SerialLine> takeLine() = 0;
    virtual QString portName() const = 0;
    // A port name of this system that no device has.
    virtual QString missingPort() const = 0;
    // Answers in `pieces`, PiecePauseMs apart.
    virtual bool answer(const QByteArray& frame, const QList<QByteArray>& pieces) = 0;
    // Hangs up; the port stays in the system.
    virtual bool hangUp(const QByteArray& frame) = 0;
    // Goes as an unplugged adapter does, port name and all.
    virtual bool unplug(const QByteArray& frame) = 0;
    // Reads nothing more.
    virtual bool turnDeaf(const QByteArray& frame) = 0;
    // The cause the line gives for a hang-up and for an unplugged adapter.
    virtual PortProblem hangUpCause() const = 0;
    virtual PortProblem unplugCause() const = 0;
};

class FakeFarEnd : public FarEnd {
public:
    std::unique_ptr<SerialLine> takeLine() override { return std::move(owned_); }
    QString portName() const override { return QStringLiteral("COM3"); }
    QString missingPort() const override {
        fake_->nextOpen = {SerialLine::OpenResult::Refused, {PortProblem::Missing, {}, {}, {}}};
        return QStringLiteral("COM199");
    }
    bool answer(const QByteArray& frame, const QList<QByteArray>& pieces) override {
        if (!fake_->written.endsWith(frame))
            return false;
        for (int i = 0; i < pieces.size(); ++i)
            QTimer::singleShot(i * PiecePauseMs, fake_,
                               [fake = fake_, piece = pieces[i]] { fake->send(piece); });
        return true;
    }
    bool hangUp(const QByteArray& frame) override { return goAway(frame, PortProblem::LineBroken); }
    bool unplug(const QByteArray& frame) override { return goAway(frame, PortProblem::Removed); }
    bool turnDeaf(const QByteArray& frame) override {
        fake_->stalled = true;
        return fake_->written.endsWith(frame);
    }
    PortProblem hangUpCause() const override { return PortProblem::LineBroken; }
    PortProblem unplugCause() const override { return PortProblem::Removed; }

private:
    // Found by the line on a pass of the event loop, as the system's lines find it.
    bool goAway(const QByteArray& frame, PortProblem cause) {
        QTimer::singleShot(0, fake_, [fake = fake_, cause] { fake->goAway(cause); });
        return fake_->written.endsWith(frame);
    }

    std::unique_ptr<FakeSerialLine> owned_ = std::make_unique<FakeSerialLine>();
    FakeSerialLine* fake_ = owned_.get();
};

#ifndef Q_OS_WIN
// A pseudo-terminal registered as a virtual port; the console's side opens it by its name.
class PtyFarEnd : public FarEnd {
public:
    bool isValid() const { return port_.isValid(); }
    std::unique_ptr<SerialLine> takeLine() override { return makeSystemSerialLine(); }
    QString portName() const override { return port_.name(); }
    QString missingPort() const override { return QStringLiteral("/dev/czas-no-such-port"); }
    bool answer(const QByteArray& frame, const QList<QByteArray>& pieces) override {
        if (port_.read(frame.size()) != frame)
            return false;
        port_.write(pieces.first());
        for (int i = 1; i < pieces.size(); ++i)
            QTimer::singleShot(i * PiecePauseMs, [this, piece = pieces[i]] { port_.write(piece); });
        return true;
    }
    bool hangUp(const QByteArray& frame) override {
        const bool read = port_.read(frame.size()) == frame;
        port_.hangUp();
        return read;
    }
    bool unplug(const QByteArray& frame) override { return hangUp(frame); }
    bool turnDeaf(const QByteArray& frame) override { return port_.read(frame.size()) == frame; }
    // A pseudo-terminal goes only when the program at its far end closes it.
    PortProblem hangUpCause() const override { return PortProblem::FarEndClosed; }
    PortProblem unplugCause() const override { return PortProblem::FarEndClosed; }

private:
    VirtualPort port_{QStringLiteral("contractport")};
};
#else
// The fixture's far end (support/pty_far_end.py) plays its part by itself.
class FixtureFarEnd : public FarEnd {
public:
    std::unique_ptr<SerialLine> takeLine() override { return makeSystemSerialLine(); }
    QString portName() const override { return qEnvironmentVariable("CZAS_FAR_END_PORT"); }
    QString missingPort() const override { return QStringLiteral("COM199"); }
    bool answer(const QByteArray&, const QList<QByteArray>&) override { return true; }
    bool hangUp(const QByteArray&) override { return true; }
    bool unplug(const QByteArray&) override { return true; }
    bool turnDeaf(const QByteArray&) override { return true; }
    PortProblem hangUpCause() const override { return PortProblem::LineBroken; }
    PortProblem unplugCause() const override { return PortProblem::Removed; }
};
#endif

std::unique_ptr<FarEnd> farEndOf(const QString& line) {
    if (line == QLatin1String("fake"))
        return std::make_unique<FakeFarEnd>();
#ifndef Q_OS_WIN
    return std::make_unique<PtyFarEnd>();
#else
    return std::make_unique<FixtureFarEnd>();
#endif
}

// The rows of a contract: the fake, and the system's line where this run has the far end it needs
// (`mode`, as support/pty_far_end.py names it; none: the line needs no far end).
void addLines(const char* mode = nullptr) {
    QTest::addColumn<QString>("line");
    QTest::newRow("fake") << QStringLiteral("fake");
#ifdef Q_OS_WIN
    if (mode && qEnvironmentVariable("CZAS_FAR_END_MODE") != QLatin1String(mode))
        return;
#else
    Q_UNUSED(mode);
#endif
    QTest::newRow("system") << QStringLiteral("system");
}

QString thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const LineLostError& e) {
        return QStringLiteral("LineLostError: ") + QString::fromUtf8(e.what());
    } catch (const SerialError& e) {
        return QStringLiteral("SerialError: ") + QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TstSerialLine : public QObject {
    Q_OBJECT
    TempHome home; // where the virtual ports are registered

    // The port under test on the row's line, with what it receives, the receive events raised
    // inside a write, and its lost-line reports.
    struct Console {
        std::unique_ptr<FarEnd> far;
        std::unique_ptr<SerialPort> port;
        std::optional<QSignalSpy> lost;
        QByteArray received;
        int receivedInsideWrite = 0;
        bool writing = false;

        void write(const QByteArray& bytes) {
            writing = true;
            const auto done = qScopeGuard([this] { writing = false; });
            port->WriteStr(bytes);
        }
    };

    // Opened on the far end's port unless told otherwise.
    std::unique_ptr<Console> consoleOn(const QString& line, bool open = true) {
        auto console = std::make_unique<Console>();
        console->far = farEndOf(line);
        console->port = std::make_unique<SerialPort>(console->far->takeLine());
        Console* c = console.get();
        c->lost.emplace(c->port.get(), &SerialPort::lineLost);
        connect(c->port.get(), &SerialPort::RxChar, this, [c](int count) {
            if (c->writing)
                ++c->receivedInsideWrite;
            c->received += c->port->ReadStr(count);
        });
        if (open) {
            c->port->setPort(c->far->portName());
            c->port->Open();
        }
        return console;
    }

    // The line is lost for `cause`: reported once by lineLost, the port closed; nothing more comes.
    static void expectLostOnce(Console& console, PortProblem cause) {
        QTRY_COMPARE_WITH_TIMEOUT(console.lost->count(), 1, PatienceMs);
        QCOMPARE(console.lost->first().first().toString(), lineLostMessage(console.far->portName(), cause));
        QVERIFY(!console.port->Connected());
        QTest::qWait(500);
        QCOMPARE(console.lost->count(), 1);
    }

private slots:
    // A port that does not exist is refused by its name, and stays closed.
    void openRefused_data() { addLines(); }
    void openRefused() {
        QFETCH(QString, line);
        const auto console = consoleOn(line, false);
        const QString name = console->far->missingPort();
        console->port->setPort(name);
        QCOMPARE(thrownBy([&] { console->port->Open(); }),
                 QStringLiteral("SerialError: ") +
                     openFailureMessage(name, {PortProblem::Missing, {}, {}, {}}));
        QVERIFY(!console->port->Connected());
        QCOMPARE(thrownBy([&] { console->port->WriteStr(Poll1); }),
                 QStringLiteral("SerialError: Port %1 nie jest otwarty").arg(name));
    }

    // The far end answers what the console writes, byte-exact, the second answer in two pieces.
    // The first answer has come while the console does not run its event loop, and it writes
    // again: its receive event comes after that write, never inside it. Then the far end goes as
    // an unplugged adapter does: the line is lost, closed, reported once by lineLost; what comes
    // next is an ordinary closed port.
    void conversation_data() { addLines("conversation"); }
    void conversation() {
        QFETCH(QString, line);
        const auto console = consoleOn(line);
        FarEnd& far = *console->far;
        SerialPort& port = *console->port;
        QSignalSpy& lost = *console->lost;
        QVERIFY(port.Connected());

        console->write(Poll1);
        QVERIFY(far.answer(Poll1, {Answer1}));
        QThread::msleep(PiecePauseMs); // the answer comes to the port meanwhile
        console->write(Poll2);
        QVERIFY(far.answer(Poll2, Answer2));
        QTRY_COMPARE_WITH_TIMEOUT(console->received.toHex(' '), (Answer1 + Answer2.join()).toHex(' '),
                                  PatienceMs);
        QCOMPARE(console->receivedInsideWrite, 0);

        console->write(TimeBroadcast);
        QVERIFY(far.unplug(TimeBroadcast));
        expectLostOnce(*console, far.unplugCause());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(thrownBy([&] { port.WriteStr(Poll1); }),
                 QStringLiteral("SerialError: Port %1 nie jest otwarty").arg(far.portName()));
        QCOMPARE(lost.count(), 1);
    }

    // The far end hangs up while the port stays in the system: the line is lost, reported once.
    void hangUp_data() { addLines("hang-up"); }
    void hangUp() {
        QFETCH(QString, line);
        const auto console = consoleOn(line);
        console->write(Poll1);
        QVERIFY(console->far->hangUp(Poll1));
        expectLostOnce(*console, console->far->hangUpCause());
    }

    // A far end that stops reading: a write the port does not take is called off after its bound
    // and is a lost line, reported once, by the write.
    void stalledWrite_data() { addLines("deaf"); }
    void stalledWrite() {
        QFETCH(QString, line);
        const auto console = consoleOn(line);
        FarEnd& far = *console->far;
        SerialPort& port = *console->port;
        QSignalSpy& lost = *console->lost;
        console->write(Poll1);
        QVERIFY(far.turnDeaf(Poll1));
        QElapsedTimer taken;
        taken.start();
        QCOMPARE(thrownBy([&] { console->write(Flood); }),
                 QStringLiteral("LineLostError: ") + lineLostMessage(far.portName(), PortProblem::Stalled));
        QVERIFY2(taken.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(taken.elapsed())));
        QVERIFY(!port.Connected());
        QTest::qWait(300);
        QCOMPARE(lost.count(), 0);
    }

    // The port's own part, over the fake line. It opens the line it was given with the clock
    // line's settings, once; another name closes it; writes are bounded by StalledWriteMs.
    void opensWithTheLineSettings() {
        auto owned = std::make_unique<FakeSerialLine>();
        FakeSerialLine& fake = *owned;
        SerialPort port(std::move(owned));
        port.setPort(QStringLiteral("COM4"));
        QCOMPARE(fake.opens, 0); // naming a port does not open it
        port.Open();
        port.Open();
        QCOMPARE(fake.opens, 1);
        QCOMPARE(fake.openedName, QStringLiteral("COM4"));
        QCOMPARE(fake.baudRate, bus::LineBaud);
        port.WriteStr(Poll1);
        QCOMPARE(fake.written, Poll1);
        QCOMPARE(fake.writeBound, SerialPort::StalledWriteMs);
        port.setPort(QStringLiteral("COM4"));
        QVERIFY(port.Connected());
        port.setPort(QStringLiteral("COM5"));
        QVERIFY(!port.Connected());
        QCOMPARE(fake.opens, 1);
    }

    // A port whose settings are refused, and a write the port refuses while it stays open, are
    // told in the port's words; neither is a lost line.
    void refusalsAreNoLostLine() {
        auto owned = std::make_unique<FakeSerialLine>();
        FakeSerialLine& fake = *owned;
        SerialPort port(std::move(owned));
        QSignalSpy lost(&port, &SerialPort::lineLost);
        port.setPort(QStringLiteral("COM4"));
        fake.nextOpen = {SerialLine::OpenResult::SettingsRefused,
                         {PortProblem::OtherRefusal, "no 8N1", {}, {}}};
        QCOMPARE(thrownBy([&] { port.Open(); }),
                 QStringLiteral("SerialError: Nie można ustawić portu COM4: no 8N1"));
        QVERIFY(!port.Connected());

        fake.nextOpen = {};
        port.Open();
        fake.refuseWrites = true;
        QCOMPARE(thrownBy([&] { port.WriteStr(Poll1); }),
                 QStringLiteral("SerialError: Błąd zapisu do portu COM4: the fake port refuses"));
        QVERIFY(port.Connected());
        QTest::qWait(50);
        QCOMPARE(lost.count(), 0);
    }

    // A line lost outside a write is reported by whichever comes first: the next write or open
    // throws it, and then lineLost is not raised; else lineLost is, once. Opening again after the
    // report works.
    void lostLineReportedOnce_data() {
        QTest::addColumn<QString>("next");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("event loop") << QStringLiteral("event loop");
    }
    void lostLineReportedOnce() {
        QFETCH(QString, next);
        auto owned = std::make_unique<FakeSerialLine>();
        FakeSerialLine& fake = *owned;
        SerialPort port(std::move(owned));
        QSignalSpy lost(&port, &SerialPort::lineLost);
        port.setPort(QStringLiteral("COM4"));
        port.Open();
        fake.goAway(PortProblem::Removed);
        fake.goAway(PortProblem::Removed); // a closed line raises nothing more
        const QString message = lineLostMessage(QStringLiteral("COM4"), PortProblem::Removed);
        if (next == QLatin1String("write"))
            QCOMPARE(thrownBy([&] { port.WriteStr(Poll1); }), QStringLiteral("LineLostError: ") + message);
        if (next == QLatin1String("open"))
            QCOMPARE(thrownBy([&] { port.Open(); }), QStringLiteral("LineLostError: ") + message);
        QTest::qWait(50);
        QCOMPARE(lost.count(), next == QLatin1String("event loop") ? 1 : 0);
        if (!lost.isEmpty())
            QCOMPARE(lost.first().first().toString(), message);
        QCOMPARE(fake.opens, 1);
        port.Open();
        QVERIFY(port.Connected());
        QCOMPARE(fake.opens, 2);
    }
};

QTEST_GUILESS_MAIN(TstSerialLine)
#include "tst_serialline.moc"
