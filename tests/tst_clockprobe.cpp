#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "link/timing.h"
#include "maintenance/clockprobe.h"

#include <QtTest>

namespace {
constexpr qint64 Ms = 1'000'000;

QByteArray replyFrame(int clock, quint16 rawVoltage = 806, int seconds = 7) {
    return bus::encodeStatus({clock, false, false, 1, seconds, rawVoltage}).frame();
}

// Two replies on the line at once: the second begins `lagBytes` byte times after the first, and
// where they overlap the line holds the bits both agree on, a 0 where they disagree.
QByteArray overlapped(const QByteArray& first, const QByteArray& second, int lagBytes) {
    QByteArray line = first;
    line.resize(std::max(first.size(), lagBytes + second.size()), char(0xFF));
    for (qsizetype k = 0; k < second.size(); ++k)
        line[lagBytes + k] = char(quint8(line[lagBytes + k]) & quint8(second[k]));
    return line;
}

// Plays the console's side for a probe: a tick takes its request and writes it; the line's bytes
// come in one receive event; the console's parser accepts at most one frame from it.
struct Console {
    ConsoleState state;
    qint64 now = 1000 * Ms;

    // One tick: the probe advances, and the request it made goes out. Returns the clock polled (0:
    // none asked for).
    int tick(ClockProbe& probe, const QByteArray& line = {}, qint64 replyAfter = 6 * Ms) {
        now += PollPeriodMs * Ms;
        probe.advance(now);
        const int clock = state.ServicePoll.clock;
        if (clock == 0)
            return 0;
        state.ServicePoll.clock = 0; // planTick takes it
        probe.frameWritten(static_cast<quint8>(clock), now);
        if (!line.isEmpty()) {
            probe.bytesReceived(line, now + replyAfter);
            bus::FrameParser parser;
            if (const auto frame = parser.feed(line))
                probe.frameAccepted(frame->address, frame->payload, now + replyAfter);
        }
        return clock;
    }
};
} // namespace

class TstClockProbe : public QObject {
    Q_OBJECT

private slots:
    // What came after one poll, and how it is counted.
    void onePoll_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("counted"); // answered, doubled, garbled or silent
        const QByteArray reply = replyFrame(2);
        const QByteArray other = replyFrame(2, 776); // a second clock, its supply a little lower
        QByteArray badChecksum = reply;
        badChecksum.back() = char(badChecksum.back() ^ 0x01);
        QTest::newRow("one reply") << reply << "answered";
        QTest::newRow("junk, then one reply") << QByteArray("\x01\x02", 2) + reply << "answered";
        QTest::newRow("nothing") << QByteArray() << "silent";
        QTest::newRow("two replies, one after the other") << reply + other << "doubled";
        QTest::newRow("two identical replies, one after the other") << reply + reply << "doubled";
        QTest::newRow("overlapping by all but a byte") << overlapped(reply, other, 1) << "doubled";
        QTest::newRow("overlapping by half") << overlapped(reply, other, 4) << "doubled";
        QTest::newRow("laid over each other") << overlapped(reply, other, 0) << "garbled";
        QTest::newRow("a bad checksum") << badChecksum << "garbled";
        QTest::newRow("a reply from another address") << replyFrame(3) << "garbled";
        QTest::newRow("a stray byte") << QByteArray("\x13", 1) << "garbled";
    }
    void onePoll() {
        QFETCH(QByteArray, line);
        QFETCH(QString, counted);
        Console console;
        ClockProbe probe(console.state, ClockProbe::scanPolls({2}, 1), console.now);
        QCOMPARE(console.tick(probe, line), 2);
        QVERIFY(!probe.isComplete());
        console.tick(probe); // nothing more to ask; the poll's wait runs out
        console.tick(probe);
        console.tick(probe);
        QVERIFY(probe.isComplete());
        const ProbeResult& result = probe.result(2);
        QCOMPARE(result.polls, 1);
        const QMap<QString, int> counts{{"answered", result.answered},
                                        {"doubled", result.doubled},
                                        {"garbled", result.garbled},
                                        {"silent", result.silent}};
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QCOMPARE(qMakePair(it.key(), it.value()), qMakePair(it.key(), it.key() == counted ? 1 : 0));
        QCOMPARE(result.replyNanos.size(), result.answered);
    }

    // A scan: each address in turn, one poll a tick, each poll's replies closed by the next
    // frame; the median reply time and the last reply's status per address.
    void scansAddressesInTurn() {
        Console console;
        ClockProbe probe(console.state, ClockProbe::scanPolls({1, 3, 4}), console.now);
        QCOMPARE(probe.clocks(), (QList<int>{1, 3, 4}));
        QString order;
        const QList<qint64> times{9 * Ms, 5 * Ms, 7 * Ms};
        for (int k = 0; k < 3; ++k)
            order += QString::number(console.tick(probe, replyFrame(1, 806, k), times[k]));
        for (int k = 0; k < 3; ++k)
            order += QString::number(console.tick(probe));
        for (int k = 0; k < 3; ++k)
            order += QString::number(console.tick(probe, replyFrame(4) + replyFrame(4, 700)));
        QCOMPARE(order, QStringLiteral("111333444"));
        QVERIFY(!probe.isComplete()); // the last poll's replies are still awaited
        console.now += ProbeReplyWaitMs * Ms;
        probe.advance(console.now);
        QVERIFY(probe.isComplete());

        const ProbeResult& one = probe.result(1);
        QCOMPARE(one.answered, 3);
        QCOMPARE(one.medianReplyNanos(), std::optional<qint64>(7 * Ms));
        QCOMPARE(one.status->timeText, QStringLiteral("01:02"));
        QCOMPARE(probeVerdict(one), ProbeVerdict::Answers);
        QCOMPARE(probeVerdict(probe.result(2)), ProbeVerdict::NotPolled);
        QCOMPARE(probeVerdict(probe.result(3)), ProbeVerdict::NoAnswer);
        QCOMPARE(probe.result(3).silent, 3);
        QCOMPARE(probeVerdict(probe.result(4)), ProbeVerdict::SeveralClocks);
        QCOMPARE(probe.result(4).doubled, 3);
    }

    // A frame the probe did not ask for (the rotation's, a broadcast) is none of its polls, and
    // it closes the poll before it; a request not yet taken is not asked again.
    void otherFramesAreNotItsPolls() {
        Console console;
        ClockProbe probe(console.state, ClockProbe::scanPolls({2}, 2), console.now);
        probe.advance(console.now);
        QCOMPARE(int(console.state.ServicePoll.clock), 2);
        probe.frameWritten(0x02, console.now); // the rotation's poll to 2, the request still waiting
        probe.frameWritten(0xFF, console.now); // the time broadcast
        QCOMPARE(probe.result(2).polls, 0);
        QCOMPARE(console.tick(probe, replyFrame(2)), 2);
        probe.frameWritten(0x01, console.now + 50 * Ms);           // the rotation's poll to 1 closes it
        probe.bytesReceived(replyFrame(2), console.now + 60 * Ms); // not after the probe's poll
        QCOMPARE(probe.result(2).polls, 1);
        QCOMPARE(probe.result(2).answered, 1);
    }

    // Polls with a gap go no sooner than the gap after the poll before (the first: after the probe
    // began); a poll's display goes with its request.
    void gapsBetweenPolls() {
        Console console;
        const qint64 start = console.now;
        ClockProbe probe(console.state,
                         {{3, ConsoleState::DisplayOff, 300}, {3, ConsoleState::DisplayOn, 500}},
                         console.now);
        while (console.tick(probe) == 0)
            ;
        const qint64 first = console.now;
        QVERIFY(first - start >= 300 * Ms - PollPeriodMs * Ms);
        QVERIFY(first - start <= 300 * Ms);
        QCOMPARE(console.state.ServicePoll.display, ConsoleState::DisplayOff);
        int ticks = 0;
        while (console.tick(probe) == 0)
            ++ticks;
        QCOMPARE(console.state.ServicePoll.display, ConsoleState::DisplayOn);
        QVERIFY2(console.now - first >= 500 * Ms - PollPeriodMs * Ms, qPrintable(QString::number(ticks)));
        QVERIFY(console.now - first <= 500 * Ms);
    }

    // An ended probe withdraws its request and asks for nothing more, also when destroyed.
    void endWithdrawsTheRequest() {
        ConsoleState state;
        {
            ClockProbe probe(state, ClockProbe::scanPolls({4}), 0);
            probe.advance(0);
            QCOMPARE(int(state.ServicePoll.clock), 4);
        }
        QCOMPARE(int(state.ServicePoll.clock), 0);
        ClockProbe probe(state, ClockProbe::scanPolls({4}), 0);
        probe.end();
        probe.advance(PollPeriodMs * Ms);
        QCOMPARE(int(state.ServicePoll.clock), 0);
        QVERIFY(!probe.isTooLong(0));
        QVERIFY(probe.isTooLong((3 * PollPeriodMs + ProbeReplyWaitMs + ProbeSlackMs) * Ms));
    }

    void verdicts_data() {
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("doubled");
        QTest::addColumn<int>("garbled");
        QTest::addColumn<int>("verdict");
        QTest::newRow("not polled") << 0 << 0 << 0 << 0 << int(ProbeVerdict::NotPolled);
        QTest::newRow("every poll answered") << 3 << 3 << 0 << 0 << int(ProbeVerdict::Answers);
        QTest::newRow("none answered") << 3 << 0 << 0 << 0 << int(ProbeVerdict::NoAnswer);
        QTest::newRow("one answered twice") << 3 << 2 << 1 << 0 << int(ProbeVerdict::SeveralClocks);
        QTest::newRow("two of three garbled") << 3 << 1 << 0 << 2 << int(ProbeVerdict::SeveralClocks);
        QTest::newRow("one of three garbled") << 3 << 2 << 0 << 1 << int(ProbeVerdict::Garbled);
        QTest::newRow("one garbled, one silent") << 3 << 1 << 0 << 1 << int(ProbeVerdict::Garbled);
        QTest::newRow("some answered") << 3 << 1 << 0 << 0 << int(ProbeVerdict::Intermittent);
    }
    void verdicts() {
        QFETCH(int, polls);
        ProbeResult result;
        result.polls = polls;
        QFETCH(int, answered);
        QFETCH(int, doubled);
        QFETCH(int, garbled);
        result.answered = answered;
        result.doubled = doubled;
        result.garbled = garbled;
        result.silent = polls - answered - doubled - garbled;
        QTEST(int(probeVerdict(result)), "verdict");
    }
};

QTEST_GUILESS_MAIN(TstClockProbe)
#include "tst_clockprobe.moc"
