#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/messages.h"
#include "sim/bussimulator.h"
#include "support/hex.h"

#include <QtTest>

using sim::Nanos;

namespace {
constexpr Nanos us(qint64 microseconds) {
    return microseconds * 1000;
}

// The simulator on a clock that only moves when the test moves it.
struct Line {
    explicit Line(sim::SimConfig config) : bus(config, [this] { return now; }) {}
    // Runs everything due up to `until`, waking up exactly when the simulator asks to.
    QByteArray runUntil(Nanos until) {
        QByteArray out;
        while (bus.nextDue() && *bus.nextDue() <= until) {
            now = *bus.nextDue();
            out += bus.runDue();
        }
        now = until;
        return out + bus.runDue();
    }
    Nanos now = 0;
    sim::BusSimulator bus;
};

sim::SimConfig quickConfig() {
    sim::SimConfig config;
    config.paced = false;
    config.replyDelayMs = 0;
    return config;
}

// Clock numbers of the status replies the console's own parser finds in the bytes.
QList<int> repliesSeenByConsole(const QByteArray& bytes) {
    QList<int> clocks;
    bus::FrameParser parser; // one receive event per byte, so two replies in a row are both seen
    for (qsizetype k = 0; k < bytes.size(); ++k)
        if (auto frame = parser.feed(bytes.mid(k, 1)))
            clocks << (frame->address & 0x3F);
    return clocks;
}
} // namespace

class TstBusSimulator : public QObject {
    Q_OBJECT
private slots:
    void firmwareBlockHandledOnlyAfterItsLineTime() {
        sim::SimConfig config;
        config.clocks = {1};
        config.replyDelayMs = 0;
        Line line(config);
        line.bus.receive(bus::buildFrame(1, bus::FirmwareEnter()));
        line.runUntil(sim::fromMs(10));
        QVERIFY(line.bus.clock(1)->inLoader());

        const QByteArray block =
            bus::buildFrame(bus::FirmwareBlockAddress, bus::FirmwareBlock(0, QByteArray(64, 'a')));
        QCOMPARE(block.size(), 69);
        line.bus.receive(block); // written at 10 ms: 69 bytes of 10 bits take 35.9 ms at 19200 baud
        QCOMPARE(line.runUntil(sim::fromMs(10 + 35)), QByteArray());
        QCOMPARE(line.bus.clock(1)->loader().blocksStored(), 0);
        QCOMPARE(line.runUntil(sim::fromMs(10) + us(35'940)), QByteArray());
        QCOMPARE(line.bus.clock(1)->loader().blocksStored(), 1);
        // The "!" itself takes one more byte time before the console has it.
        QCOMPARE(line.runUntil(sim::fromMs(10) + us(36'400)), QByteArray());
        QCOMPARE(line.runUntil(sim::fromMs(10) + us(36'500)), QByteArray("!"));
    }

    // Two clocks on one address both answer a poll, their replies on the line at once: over many
    // polls (one seed) the console sees each of the three pictures the line can give, and never a
    // lone clean reply; the line's bytes are the two replies ANDed where they overlap. An address
    // change moves both.
    void twoClocksOnOneAddressOverlap() {
        sim::SimConfig config = quickConfig();
        config.clocks = {1, 2};
        config.duplicates = {2};
        config.seed = 7;
        Line line(config);
        QVERIFY(line.bus.clock(2));
        const QByteArray poll = bus::buildFrame(2, bus::SettingsPoll(0));
        QSet<QString> seen;
        for (int k = 0; k < 40; ++k) {
            line.bus.receive(poll);
            const QByteArray out = line.runUntil(line.now + sim::fromMs(20));
            const QList<int> replies = repliesSeenByConsole(out);
            const int frameSize = bus::frameSize(bus::StatusPayloadSize);
            QVERIFY2(out.size() >= frameSize && out.size() <= 2 * frameSize, out.toHex(' ').constData());
            if (out.size() == 2 * frameSize) {
                QCOMPARE(replies, (QList<int>{2, 2}));
                QVERIFY(out.first(frameSize) != out.last(frameSize)); // 0.2 V apart
                seen << "one after the other";
            } else if (out.size() == frameSize) {
                QVERIFY(replies.isEmpty());
                seen << "laid over each other";
            } else {
                QVERIFY(replies.size() < 2);
                seen << "overlapping";
            }
        }
        QCOMPARE(seen.size(), 3);

        // A lone clock's reply, for comparison: one clean frame.
        line.bus.receive(bus::buildFrame(1, bus::SettingsPoll(0)));
        QCOMPARE(repliesSeenByConsole(line.runUntil(line.now + sim::fromMs(20))), (QList<int>{1}));

        line.bus.receive(bus::buildFrame(2, bus::AddressChange(3)));
        line.runUntil(line.now + sim::fromMs(20));
        line.bus.receive(poll);
        QCOMPARE(line.runUntil(line.now + sim::fromMs(20)), QByteArray());
        line.bus.receive(bus::buildFrame(3, bus::SettingsPoll(0)));
        QVERIFY(line.runUntil(line.now + sim::fromMs(20)).size() >= bus::frameSize(bus::StatusPayloadSize));
    }

    void replyAfterDelayAndItsOwnLineTime() {
        sim::SimConfig config;
        config.clocks = {2};
        config.replyDelayMs = 5;
        Line line(config);
        line.bus.receive(hex("5A 02 01 E0 3D"));
        // Poll arrives after 5 byte times (2.6 ms), reply starts 5 ms later, its 8 bytes take 4.2 ms.
        QCOMPARE(line.runUntil(us(11'700)), QByteArray());
        const QByteArray reply = line.runUntil(us(11'800));
        QCOMPARE(reply.size(), 8);
        QCOMPARE(repliesSeenByConsole(reply), QList<int>{2});
    }

    void burstsQueueBehindEachOther() {
        sim::SimConfig config;
        config.clocks = {1, 2};
        config.replyDelayMs = 0;
        Line line(config);
        // Two polls written at once: the second is on the line only after the first.
        line.bus.receive(hex("5A 01 01 E0 3C") + hex("5A 02 01 E0 3D"));
        QCOMPARE(*line.bus.nextDue(), 5 * sim::ByteTime);
        // The first reply takes byte times 5..13; the second poll has arrived at 10, but its reply
        // waits for the line and takes 13..21.
        QCOMPARE(line.runUntil(13 * sim::ByteTime - 1).size(), 0);
        QCOMPARE(line.runUntil(13 * sim::ByteTime).size(), 8);
        QCOMPARE(line.runUntil(21 * sim::ByteTime - 1).size(), 0);
        QCOMPARE(line.runUntil(21 * sim::ByteTime).size(), 8);
    }

    // Bytes from the console, reads separated by '|'; which clocks answer.
    void answersWhatAClockWouldHear_data() {
        QTest::addColumn<QString>("reads");
        QTest::addColumn<QList<int>>("answering");
        QTest::newRow("poll") << "5A 02 01 E0 3D" << QList<int>{2};
        QTest::newRow("bad checksum ignored") << "5A 02 01 E0 3E" << QList<int>{};
        QTest::newRow("good frame after a bad one") << "5A 02 01 E0 3E 5A 01 01 E0 3C" << QList<int>{1};
        QTest::newRow("junk between frames") << "00 13 5A 01 01 E0 3C FE 5A 03 01 E0 3E" << QList<int>{1, 3};
        QTest::newRow("stray start byte with a long length") << "5A 13 5A 02 01 E0 3D" << QList<int>{2};
        QTest::newRow("stray start byte with a short length") << "5A 01 02 5A 02 01 E0 3D" << QList<int>{2};
        QTest::newRow("frame split over reads") << "5A 02|01 E0|3D" << QList<int>{2};
        QTest::newRow("time broadcast answered by nobody") << "5A FF 06 31 33 30 35 30 39 91" << QList<int>{};
        QTest::newRow("stopwatch start to all answered by nobody") << "5A 00 01 01 5C" << QList<int>{};
        QTest::newRow("rtc address answered") << "5A 33 03 03 10 00 A3" << QList<int>{3};
        QTest::newRow("absent clock") << "5A 05 01 E0 40" << QList<int>{};
    }
    void answersWhatAClockWouldHear() {
        QFETCH(QString, reads);
        Line line(quickConfig());
        QByteArray out;
        for (const QString& read : reads.split(QLatin1Char('|'))) {
            line.bus.receive(hex(read.toLatin1()));
            out += line.runUntil(line.now);
        }
        QTEST(repliesSeenByConsole(out), "answering");
    }

    void silentClockSendsNothing() {
        sim::SimConfig config = quickConfig();
        config.faults.silent = {3};
        Line line(config);
        line.bus.receive(bus::buildFrame(3, bus::SettingsPoll(0xE0)));
        line.bus.receive(bus::buildFrame(3, bus::FirmwareEnter()));
        line.bus.receive(
            bus::buildFrame(bus::FirmwareBlockAddress, bus::FirmwareBlock(0, QByteArray(64, 'x'))));
        QCOMPARE(line.runUntil(0), QByteArray());
        QCOMPARE(line.bus.clock(3)->loader().blocksStored(), 1); // it obeys all the same
    }

    // A clock that does not come back answers polls and acknowledges blocks until its FirmwareEnd,
    // and sends nothing after it; the other clocks answer on.
    void clockThatDoesNotComeBack() {
        sim::SimConfig config = quickConfig();
        config.faults.noComeback = {2};
        Line line(config);
        const QByteArray poll2 = bus::buildFrame(2, bus::SettingsPoll(0xE0));
        line.bus.receive(poll2);
        QCOMPARE(repliesSeenByConsole(line.runUntil(0)), QList<int>{2});
        line.bus.receive(bus::buildFrame(2, bus::FirmwareEnter()));
        line.bus.receive(
            bus::buildFrame(bus::FirmwareBlockAddress, bus::FirmwareBlock(0, QByteArray(64, 'x'))));
        QCOMPARE(line.runUntil(0), QByteArray(1, '!'));
        line.bus.receive(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd()));
        line.bus.receive(poll2);
        line.bus.receive(bus::buildFrame(1, bus::SettingsPoll(0xE0)));
        QCOMPARE(repliesSeenByConsole(line.runUntil(0)), QList<int>{1});
        QVERIFY(!line.bus.clock(2)->inLoader());
    }

    void dropsChosenAcknowledgements() {
        sim::SimConfig config = quickConfig();
        config.faults.dropAck = {1, 1, 2};
        config.faults.dropAcksTotal = 1;
        Line line(config);
        line.bus.receive(bus::buildFrame(1, bus::FirmwareEnter()));
        QString acks;
        for (int counter : {0, 1, 1, 1, 1, 2, 2}) {
            line.bus.receive(
                bus::buildFrame(bus::FirmwareBlockAddress,
                                bus::FirmwareBlock(static_cast<quint8>(counter), QByteArray(64, 'x'))));
            acks += line.runUntil(0).isEmpty() ? QLatin1Char('-') : QLatin1Char('!');
        }
        // Block 0: the first acknowledgement of the run; block 1 twice; block 2 once.
        QCOMPARE(acks, QStringLiteral("---!!-!"));
    }

    void replyFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("drop") << "drop";
        QTest::newRow("corrupt") << "corrupt";
        QTest::newRow("junk") << "junk";
        QTest::newRow("junk with a start byte") << "junk-start";
    }
    void replyFaults() {
        QFETCH(QString, fault);
        sim::SimConfig config = quickConfig();
        config.clocks = {1};
        config.seed = 42;
        sim::FaultOptions& faults = config.faults;
        (fault == "drop"      ? faults.dropReplies
         : fault == "corrupt" ? faults.corrupt
         : fault == "junk"    ? faults.junk
                              : faults.junkWithStart) = 1.0;
        Line line(config);
        line.bus.receive(hex("5A 01 01 E0 3C"));
        const QByteArray out = line.runUntil(0);
        const QByteArray clean = hex("5A 01 04 00 00") + out.right(3).left(2);
        if (fault == "drop") {
            QVERIFY(out.isEmpty());
        } else if (fault == "corrupt") {
            QCOMPARE(out.size(), 8);
            QVERIFY(static_cast<quint8>(out.back()) != bus::checksum(out.left(7)));
            QCOMPARE(repliesSeenByConsole(out), QList<int>{});
        } else {
            QVERIFY(out.size() > 8);
            const QByteArray junk = out.left(out.size() - 8);
            QCOMPARE(junk.contains('\x5A'), fault == "junk-start");
            QCOMPARE(out.right(8).left(5), clean.left(5));
        }
    }

    void sameSeedSameFaults() {
        auto run = [](quint64 seed) {
            sim::SimConfig config = quickConfig();
            config.seed = seed;
            config.faults.dropReplies = 0.3;
            config.faults.junk = 0.3;
            Line line(config);
            QByteArray out;
            for (int k = 0; k < 40; ++k) {
                line.bus.receive(hex("5A 02 01 E0 3D"));
                out += line.runUntil(0);
            }
            return out;
        };
        QCOMPARE(run(7), run(7));
        QVERIFY(run(7) != run(8));
    }
};

QTEST_APPLESS_MAIN(TstBusSimulator)
#include "tst_bussimulator.moc"
