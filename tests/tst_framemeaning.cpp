/*
 * Tests how a frame, given its direction, address byte and payload, decodes into an addressee and
 * a typed message, and how that decoding reads as English in the simulator's trace. traceText_data
 * checks the text for every kind of frame in both directions. decodes_data checks the structured
 * values, comparing the message variant first by alternative index and then as a whole. Both go
 * through bus::decodeFrame, and the text tests add bus::englishText on top.
 */
#include "bus/framemeaning.h"
#include "support/hex.h"

#include <QtTest>

namespace {
// A frame's meaning in the simulator's trace: "to" the clocks or "from" a clock.
QString traceText(const QString& direction, int address, const QByteArray& payload) {
    // Any direction other than "to" counts as a frame from a clock.
    return bus::englishText(bus::decodeFrame(direction == QLatin1String("to") ? bus::Direction::ToClocks
                                                                              : bus::Direction::FromClock,
                                             static_cast<quint8>(address), payload));
}

// A 65-byte firmware block: the counter byte, then 64 data bytes, which decodeFrame splits into
// counter and data.
QByteArray block(int counter) {
    return QByteArray(1, static_cast<char>(counter)) + QByteArray(64, '\x33');
}

using M = bus::FrameMeaning;
using A = bus::Addressee;
} // namespace

// Registered so the test tables can hold these types as columns and QFETCH can read them back.
Q_DECLARE_METATYPE(bus::Addressee)
Q_DECLARE_METATYPE(bus::FrameMeaning::Message)

// What every kind of frame means, in the words of the simulator's trace.
class TstFrameMeaning : public QObject {
    Q_OBJECT
private slots:
    void traceText_data() {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");

        // The poll rows agree with the top bit meaning count down and the next two bits giving the
        // brightness: E0 = 1110 0000 gives count down and brightness 3, 00 gives count up and
        // brightness 0, and F8 also sets the two bits below, read as display off and one-shot.
        QTest::newRow("poll") << "to" << 0x02 << hex("E0")
                              << "poll clock 2: count down, brightness 3, display on";
        // A clock address either has a zero high nibble (0x02) or repeats the clock number in both
        // nibbles (0x22, the real-time clock); 0x12 and 0x50 below fit neither and are nobody's.
        QTest::newRow("poll, real-time clock")
            << "to" << 0x22 << hex("E0")
            << "poll clock 2 (real-time clock): count down, brightness 3, display on";
        QTest::newRow("poll, display off, one-shot")
            << "to" << 0x01 << hex("F8")
            << "poll clock 1: count down, brightness 3, display off, one-shot request";
        QTest::newRow("poll, all off")
            << "to" << 0x03 << hex("00") << "poll clock 3: count up, brightness 0, display on";
        QTest::newRow("time broadcast") << "to" << 0xFF << QByteArray("130509") << "time broadcast 13:05:09";
        // Six bytes that are no time still print, with a colon after every second byte.
        QTest::newRow("time broadcast of six other bytes")
            << "to" << 0xFF << QByteArray("ab:cde") << "time broadcast ab::c:de";
        QTest::newRow("time broadcast of four bytes")
            << "to" << 0xFF << QByteArray("1234") << "time broadcast with 4 bytes, not six digits";
        QTest::newRow("start, all clocks") << "to" << 0x00 << hex("01") << "all clocks: stopwatch start";
        QTest::newRow("stop, all clocks") << "to" << 0x00 << hex("02") << "all clocks: stopwatch stop";
        // Address 0x00 takes only start, stop and set, so the poll, firmware enter and address
        // change rows below read as unknown for it.
        QTest::newRow("set, all clocks")
            << "to" << 0x00 << hex("03 04 00") << "all clocks: stopwatch set 04:00";
        QTest::newRow("settings to all clocks") << "to" << 0x00 << hex("E0") << "all clocks: unknown command";
        QTest::newRow("firmware enter to all clocks")
            << "to" << 0x00 << hex("04") << "all clocks: unknown command";
        QTest::newRow("address change to all clocks")
            << "to" << 0x00 << hex("01 02") << "all clocks: unknown command";
        QTest::newRow("set, real-time clock")
            << "to" << 0x33 << hex("03 10 00") << "clock 3 (real-time clock): stopwatch set 10:00";
        // Each nibble prints as its own decimal number: 1A gives 1 and 10, FF gives 15 and 15.
        QTest::newRow("set, nibbles above 9")
            << "to" << 0x02 << hex("03 1A FF") << "clock 2: stopwatch set 110:1515";
        QTest::newRow("start, one clock") << "to" << 0x02 << hex("01") << "clock 2: stopwatch start";
        QTest::newRow("stop, one clock") << "to" << 0x02 << hex("02") << "clock 2: stopwatch stop";
        QTest::newRow("address change") << "to" << 0x01 << hex("01 02") << "clock 1: change address to 2";
        // The new address is printed as given, even one that names no clock.
        QTest::newRow("address change beyond the clocks")
            << "to" << 0x01 << hex("01 09") << "clock 1: change address to 9";
        QTest::newRow("firmware enter") << "to" << 0x04 << hex("04") << "clock 4: enter firmware loader";
        QTest::newRow("firmware enter, real-time clock")
            << "to" << 0x44 << hex("04") << "clock 4 (real-time clock): enter firmware loader";
        QTest::newRow("one-byte unknown command") << "to" << 0x02 << hex("05") << "clock 2: unknown command";
        QTest::newRow("no payload") << "to" << 0x02 << QByteArray() << "clock 2: unknown command";
        // A three-byte payload is a set only when it starts with 03.
        QTest::newRow("three bytes that are no set")
            << "to" << 0x02 << hex("01 05 07") << "clock 2: unknown command";
        QTest::newRow("firmware block 0") << "to" << 0x65 << block(0) << "firmware block 0";
        QTest::newRow("firmware block 127") << "to" << 0x65 << block(127) << "firmware block 127";
        QTest::newRow("short firmware block")
            << "to" << 0x65 << hex("00 01 02") << "firmware block of 3 bytes, not 65";
        QTest::newRow("firmware end") << "to" << 0x66 << hex("4B") << "firmware end";
        // Only 4B counts as the end byte.
        QTest::newRow("other firmware end") << "to" << 0x66 << hex("4C") << "unknown firmware end";
        QTest::newRow("address 5") << "to" << 0x05 << hex("E0") << "frame to address 0x05, nobody's";
        QTest::newRow("nibbles that differ")
            << "to" << 0x12 << hex("E0") << "frame to address 0x12, nobody's";
        QTest::newRow("high nibble alone") << "to" << 0x50 << hex("E0") << "frame to address 0x50, nobody's";
        // Unknown addresses print in lowercase hex.
        QTest::newRow("address AB") << "to" << 0xAB << hex("01") << "frame to address 0xab, nobody's";

        QTest::newRow("reply") << "from" << 0x02 << hex("04 59 03 26") << "clock 2 replies 04:59, 11,42 V";
        // In 0x81 the top bit marks red and the low nibble is the clock. The voltage bytes 03 26
        // match the row above yet read 12,00 V, so the text does not follow from those two bytes
        // alone.
        QTest::newRow("reply on red")
            << "from" << 0x81 << hex("00 00 03 26") << "clock 1 replies 00:00 on red, 12,00 V";
        // 0xC4 sets both the red bit and 0x40, which shows as the minus sign before the time.
        QTest::newRow("reply with the minus")
            << "from" << 0xC4 << hex("15 07 02 58") << "clock 4 replies -5:07 on red, 8,50 V";
        // A reply whose low nibble repeats in the high nibble (0x11) is ignored, as is a payload
        // shorter than four bytes.
        QTest::newRow("reply with the real-time-clock nibble")
            << "from" << 0x11 << hex("12 34 03 26") << "reply the console ignores";
        QTest::newRow("short reply") << "from" << 0x01 << hex("12 34 03") << "reply the console ignores";
    }
    void traceText() {
        QFETCH(QString, direction);
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QTEST(::traceText(direction, address, payload), "text");
    }

    // The values a reader of the bus needs, frame by frame.
    void decodes_data() {
        QTest::addColumn<bool>("toClocks");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bus::Addressee>("addressee");
        QTest::addColumn<bus::FrameMeaning::Message>("message");

        // The addressee carries the clock number and the real-time flag; F8 sets all four poll
        // fields, with brightness 3.
        QTest::newRow("poll, real-time clock") << true << 0x22 << hex("F8") << A{A::Clock, 2, true}
                                               << M::Message(M::SettingsPoll{{true, 3, true, true}});
        QTest::newRow("poll, stopwatch display") << true << 0x04 << hex("20") << A{A::Clock, 4, false}
                                                 << M::Message(M::SettingsPoll{{false, 1, false, false}});
        QTest::newRow("time broadcast") << true << 0xFF << QByteArray("130509") << A{A::Broadcast}
                                        << M::Message(M::TimeBroadcast{"130509", QTime(13, 5, 9)});
        // Six digits that are no time of day still decode as a time broadcast, keeping the text
        // and leaving the time empty; five bytes do not.
        QTest::newRow("time broadcast of no time of day")
            << true << 0xFF << QByteArray("250000") << A{A::Broadcast}
            << M::Message(M::TimeBroadcast{"250000", std::nullopt});
        QTest::newRow("time broadcast of letters") << true << 0xFF << QByteArray("12ab00") << A{A::Broadcast}
                                                   << M::Message(M::TimeBroadcast{"12ab00", std::nullopt});
        QTest::newRow("time broadcast of five bytes")
            << true << 0xFF << QByteArray("12345") << A{A::Broadcast} << M::Message(M::Unknown{});
        // Set keeps its minute and second bytes raw, 0x59 and 0x07.
        QTest::newRow("set to all clocks")
            << true << 0x00 << hex("03 59 07") << A{A::AllClocks} << M::Message(M::StopwatchSet{0x59, 0x07});
        QTest::newRow("start to one clock")
            << true << 0x03 << hex("01") << A{A::Clock, 3, false} << M::Message(M::StopwatchStart{});
        QTest::newRow("stop to one clock, real-time clock")
            << true << 0x11 << hex("02") << A{A::Clock, 1, true} << M::Message(M::StopwatchStop{});
        QTest::newRow("address change")
            << true << 0x02 << hex("01 04") << A{A::Clock, 2, false} << M::Message(M::AddressChange{4});
        QTest::newRow("firmware enter")
            << true << 0x33 << hex("04") << A{A::Clock, 3, true} << M::Message(M::FirmwareEnter{});
        // block(7) splits into counter 7 and the 64 bytes of 0x33 after it.
        QTest::newRow("firmware block") << true << 0x65 << block(7) << A{A::LoaderBlocks}
                                        << M::Message(M::FirmwareBlock{7, QByteArray(64, '\x33')});
        QTest::newRow("firmware end")
            << true << 0x66 << hex("4B") << A{A::LoaderEnd} << M::Message(M::FirmwareEnd{});
        QTest::newRow("address 0x12 is nobody's")
            << true << 0x12 << hex("E0") << A{A::Nobody} << M::Message(M::Unknown{});
        QTest::newRow("address 5 is nobody's")
            << true << 0x05 << hex("01") << A{A::Nobody} << M::Message(M::Unknown{});

        // The expected reply for address C4 with payload 15 07 02 58 is clock 4, red and minus.
        // Its raw voltage is read big-endian from the last two bytes (02 58 = 0x0258 = 600), shown
        // as 8,50 V and flagged low.
        bus::ClockStatus status;
        status.clock = 4;
        status.red = true;
        status.minus = true;
        status.timeText = QStringLiteral("-5:07");
        status.minutesByte = 0x15;
        status.secondsByte = 0x07;
        status.rawVoltage = 0x0258;
        status.volts100 = 850;
        status.voltageText = QStringLiteral("8,50 V");
        status.lowVoltage = true;
        QTest::newRow("status reply")
            << false << 0xC4 << hex("15 07 02 58") << A{A::Nobody} << M::Message(M::StatusReply{status});
        QTest::newRow("reply the console ignores")
            << false << 0x11 << hex("12 34 03 26") << A{A::Nobody} << M::Message(M::Unknown{});
    }
    void decodes() {
        QFETCH(bool, toClocks);
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QFETCH(bus::Addressee, addressee);
        QFETCH(bus::FrameMeaning::Message, message);
        const M frame = bus::decodeFrame(toClocks ? bus::Direction::ToClocks : bus::Direction::FromClock,
                                         static_cast<quint8>(address), payload);
        // The raw address byte and payload are kept in the result unchanged.
        QCOMPARE(int(frame.addressByte), address);
        QCOMPARE(frame.payload, payload);
        // Comparing the variant's index first makes a wrong message kind fail with two plain
        // numbers before the whole-value check.
        QCOMPARE(frame.message.index(), message.index());
        QVERIFY(frame.addressee == addressee);
        QVERIFY(frame.message == message);
    }
};

// Runs without creating any application object.
QTEST_APPLESS_MAIN(TstFrameMeaning)
#include "tst_framemeaning.moc"
