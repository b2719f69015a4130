/*
 * Checks the status reply a clock sends back. bus::decodeStatus and bus::encodeStatus are tested
 * directly on address bytes and payloads; then ConnectedConsole feeds whole frames to a connected
 * TForm1 and the tests read its panels. As the rows show, each SendToClock to clocks 1 to 4 costs
 * the gauge one point while that clock's ReplySeen is still 0, and then clears it. Each valid
 * reply adds one point and sets ReplySeen, with the gauge held between 0 and 100. setLinkQuality
 * writes a starting count into the state and redraws it, so gauge() reads it back.
 */
#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "shell/uistyle.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/hex.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {
// Builds the frame a clock would send, so tests can pass any address byte, flags and invalid
// senders included, straight to buildFrame.
QByteArray replyFrame(quint8 address, const QByteArray& payload) {
    return bus::buildFrame(address, payload);
}

// Where a clock's count stands before a test goes on, shown on its gauge.
void setLinkQuality(TForm1& form, int clock, int value) {
    // The cast keeps only the low byte; every value the tests pass here lies in 0..100.
    form.state().LinkQuality[clock] = static_cast<quint8>(value);
    // Redraws the panel's gauge from the stored count, which later checks read through gauge().
    form.clockPanel(clock)->showLinkQuality();
}
} // namespace

class TstStatusReplies : public QObject {
    Q_OBJECT
private slots:
    // Address byte and payload as the parser hands them on, and what the clock's panel shows.
    void decodes_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("clock");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<uint>("volts100");
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<bool>("low");
        // The expected values take the low six bits of the address as the clock, bit 7 as red and
        // bit 6 as minus: 0xC4 is clock 4 with both flags. Each payload nibble is written as its
        // decimal value, so 0x1A gives 1 then 10, hence 110, and 0xFF gives 1515. With minus, the
        // minutes' high nibble gives way to the sign, so 15 07 shows -5:07.
        QTest::newRow("clock 1, 12:34, 12,00 V")
            << 0x01 << hex("12 34 03 26") << 1 << "12:34" << false << false << 1200u << "12,00 V" << false;
        // Raw voltage is the third and fourth payload bytes, high byte first. For clocks 2 to 4
        // the rows fit raw × 1418 / 1000 rounded down: 0x0326 = 806 gives 1142, and 0x0258 = 600
        // on clock 4 gives 850. Clock 1 maps 806 to 1200.
        QTest::newRow("clock 2 scales by 1418")
            << 0x02 << hex("12 34 03 26") << 2 << "12:34" << false << false << 1142u << "11,42 V" << false;
        QTest::newRow("red flag") << 0x81 << hex("00 00 03 26") << 1 << "00:00" << true << false << 1200u
                                  << "12,00 V" << false;
        // Low means at or below 1000 hundredths: 0x02A0 = 672 on clock 1 gives 1000 and is low,
        // while 1001 in a later row is not.
        QTest::newRow("minus flag, exactly 10,00 V is low")
            << 0x41 << hex("05 30 02 A0") << 1 << "-5:30" << false << true << 1000u << "10,00 V" << true;
        QTest::newRow("both flags, high minutes nibble hidden, 8,50 V")
            << 0xC4 << hex("15 07 02 58") << 4 << "-5:07" << true << true << 850u << "8,50 V" << true;
        QTest::newRow("minutes nibble above 9")
            << 0x03 << hex("1A 00 03 26") << 3 << "110:00" << false << false << 1142u << "11,42 V" << false;
        QTest::newRow("seconds nibbles above 9")
            << 0x03 << hex("00 FF 03 26") << 3 << "00:1515" << false << false << 1142u << "11,42 V" << false;
        QTest::newRow("just above 10,00 V is not low")
            << 0x02 << hex("00 00 02 C2") << 2 << "00:00" << false << false << 1001u << "10,01 V" << false;
        // The result, 97581, needs more than 16 bits and comes back whole.
        QTest::newRow("highest raw on clock 1, no overflow")
            << 0x01 << hex("00 00 FF FF") << 1 << "00:00" << false << false << 97581u << "975,81 V" << false;
        QTest::newRow("under 1 V") << 0x02 << hex("00 00 00 04") << 2 << "00:00" << false << false << 5u
                                   << "0,05 V" << true;
        QTest::newRow("bytes after the fourth ignored") << 0x01 << hex("12 34 03 26 99 88") << 1 << "12:34"
                                                        << false << false << 1200u << "12,00 V" << false;
    }
    void decodes() {
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QFETCH(int, clock);
        QFETCH(QString, time);
        QFETCH(bool, red);
        QFETCH(bool, minus);
        QFETCH(uint, volts100);
        QFETCH(QString, voltage);
        QFETCH(bool, low);
        const auto status = bus::decodeStatus(static_cast<quint8>(address), payload);
        QVERIFY(status);
        QCOMPARE(status->clock, clock);
        QCOMPARE(status->timeText, time);
        QCOMPARE(status->red, red);
        QCOMPARE(status->minus, minus);
        QCOMPARE(status->volts100, volts100);
        QCOMPARE(status->voltageText, voltage);
        QCOMPARE(status->lowVoltage, low);
    }

    // What a clock puts on the line for what it shows; the console reads back what it showed.
    void encodes_data() {
        QTest::addColumn<int>("clock");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("time");
        // A frame is 5A, the address byte, the payload length 4, the payload, and a last byte
        // equal to the low byte of the sum of all bytes before it: 5A+01+04+12+34+03+26 = CE.
        QTest::newRow("clock 1, 12:34")
            << 1 << false << false << 12 << 34 << 0x0326 << hex("5A 01 04 12 34 03 26 CE") << "12:34";
        QTest::newRow("clock 2, 12:34")
            << 2 << false << false << 12 << 34 << 0x0326 << hex("5A 02 04 12 34 03 26 CF") << "12:34";
        QTest::newRow("on red") << 1 << true << false << 0 << 0 << 0x0326 << hex("5A 81 04 00 00 03 26 08")
                                << "00:00";
        QTest::newRow("minus") << 1 << false << true << 5 << 30 << 0x02A0 << hex("5A 41 04 05 30 02 A0 76")
                               << "-5:30";
        // Minutes go out as 05 here, so the decoded -5:07 hides no nibble; showsOnThePanel feeds
        // 15 07 for the same display.
        QTest::newRow("minus on red, clock 4")
            << 4 << true << true << 5 << 7 << 0x0258 << hex("5A C4 04 05 07 02 58 88") << "-5:07";
        // Minutes and seconds travel as decimal digits in nibbles: 99 and 59 become the bytes 99
        // 59.
        QTest::newRow("99:59, highest raw")
            << 3 << false << false << 99 << 59 << 0xFFFF << hex("5A 03 04 99 59 FF FF 51") << "99:59";
    }
    void encodes() {
        QFETCH(int, clock);
        QFETCH(bool, red);
        QFETCH(bool, minus);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(int, raw);
        QFETCH(QByteArray, frame);
        const bus::StatusReply reply =
            bus::encodeStatus({clock, red, minus, minutes, seconds, static_cast<quint16>(raw)});
        QCOMPARE(reply.frame().toHex(' '), frame.toHex(' '));
        // Decodes the encoded parts again, so encoder and decoder must agree on flags, time and
        // raw voltage.
        const auto status = bus::decodeStatus(reply.addressByte, reply.payload);
        QVERIFY(status);
        QCOMPARE(status->clock, clock);
        QCOMPARE(status->red, red);
        QCOMPARE(status->minus, minus);
        QTEST(status->timeText, "time");
        QCOMPARE(int(status->rawVoltage), raw);
    }

    void voltageText_data() {
        QTest::addColumn<uint>("volts100");
        QTest::addColumn<QString>("text");
        // The hundredths are split into whole volts and two padded decimals after a comma, so 5
        // gives 0,05.
        QTest::newRow("0") << 0u << "0,00 V";
        QTest::newRow("5") << 5u << "0,05 V";
        QTest::newRow("99") << 99u << "0,99 V";
        QTest::newRow("950") << 950u << "9,50 V";
        QTest::newRow("1200") << 1200u << "12,00 V";
        QTest::newRow("9999") << 9999u << "99,99 V";
        QTest::newRow("12345") << 12345u << "123,45 V";
    }
    void voltageText() {
        QFETCH(uint, volts100);
        QFETCH(QString, text);
        QCOMPARE(bus::voltageText(volts100), text);
    }

    // A sender outside 1..4, or a reply too short to be a status, changes nothing.
    void ignores_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        // Each address here leaves a sender outside 1..4 once bits 7 and 6 are set aside: 0x11 is
        // 17 and 0xFF is 63.
        QTest::newRow("real-time-clock nibble still on") << 0x11 << hex("12 34 03 26");
        QTest::newRow("address 0") << 0x00 << hex("12 34 03 26");
        QTest::newRow("address 5") << 0x05 << hex("12 34 03 26");
        QTest::newRow("address 63 with both flags") << 0xFF << hex("12 34 03 26");
        QTest::newRow("no payload") << 0x01 << QByteArray();
        QTest::newRow("three payload bytes") << 0x01 << hex("12 34 03");
    }
    void ignores() {
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QVERIFY(!bus::decodeStatus(static_cast<quint8>(address), payload));

        // On the console: nothing on any panel moves.
        ConnectedConsole console;
        TForm1& form = console.form;
        // Gauges start at 50 so that a move either way would show.
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            setLinkQuality(form, clock, 50);
        QVERIFY(console.reply(replyFrame(static_cast<quint8>(address), payload)));
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            QCOMPARE(clockControl<QLineEdit>(form, "Z%1czas", clock)->text(), QString());
            QCOMPARE(form.clockPanel(clock)->gauge(), 50);
            // ReplySeen stays 0, so the next frame to any clock would still count a miss.
            QCOMPARE(int(form.state().ReplySeen[clock]), 0);
        }
    }

    // A reply received on the line ends up on its clock's panel.
    void showsOnThePanel_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("clock");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<bool>("low");
        QTest::newRow("clock 1 normal")
            << hex("5A 01 04 12 34 03 26 CE") << 1 << "12:34" << false << "12,00 V" << false;
        QTest::newRow("clock 2 normal")
            << hex("5A 02 04 12 34 03 26 CF") << 2 << "12:34" << false << "11,42 V" << false;
        QTest::newRow("clock 1 on red")
            << hex("5A 81 04 00 00 03 26 08") << 1 << "00:00" << true << "12,00 V" << false;
        QTest::newRow("clock 1 minus, 10,00 V in red")
            << hex("5A 41 04 05 30 02 A0 76") << 1 << "-5:30" << false << "10,00 V" << true;
        QTest::newRow("clock 4 minus on red, 8,50 V in red")
            << hex("5A C4 04 15 07 02 58 98") << 4 << "-5:07" << true << "8,50 V" << true;
    }
    void showsOnThePanel() {
        QFETCH(QByteArray, frame);
        QFETCH(int, clock);
        QFETCH(QString, time);
        QFETCH(bool, red);
        QFETCH(QString, voltage);
        QFETCH(bool, low);

        ConnectedConsole console;
        TForm1& form = console.form;
        ClockPanel* panel = form.clockPanel(clock);
        // The previous reply's colours are replaced, whichever they were.
        for (int any = 1; any <= bus::ClockCount; ++any)
            QVERIFY(console.reply(red ? replyFrame(any, hex("00 00 03 26"))
                                      : replyFrame(0x80 | any, hex("00 00 00 10"))));
        // Taken after priming, which itself moved the gauge.
        const int gaugeBefore = panel->gauge();

        QVERIFY(console.reply(frame));
        QCOMPARE(clockControl<QLineEdit>(*panel, "Z%1czas", clock)->text(), time);
        QCOMPARE(clockControl<QLabel>(*panel, "Z%1Uzas", clock)->text(), voltage);
        QCOMPARE(clockControl<QLineEdit>(*panel, "Z%1czas", clock)->palette().color(QPalette::Base),
                 red ? colors::red : buttonFace());
        QCOMPARE(clockControl<QLabel>(*panel, "Z%1Uzas", clock)->palette().color(QPalette::WindowText),
                 low ? colors::red : windowText());
        QCOMPARE(panel->gauge(), gaugeBefore + 1);
        QCOMPARE(int(form.state().ReplySeen[clock]), 1);
        // Priming left every other clock at 00:00, and the row's frame must not touch them.
        for (int other = 1; other <= bus::ClockCount; ++other)
            if (other != clock)
                QCOMPARE(clockControl<QLineEdit>(form, "Z%1czas", other)->text(), QStringLiteral("00:00"));
    }

    // A reply that comes after the next frame to its clock went out: the frame before it has
    // already counted as a miss, and the late reply answers the new frame.
    void lateReply() {
        ConnectedConsole console;
        TForm1& form = console.form;
        ClockPanel* panel = form.clockPanel(1);
        const QByteArray settings = bus::SettingsPoll(0xE0);
        const QByteArray answer = hex("5A 01 04 12 34 03 26 CE");

        form.SendToClock(1, settings);
        QVERIFY(console.reply(answer));
        // From 0, the first reply brings the gauge to 1 and sets ReplySeen.
        QCOMPARE(panel->gauge(), 1);
        form.SendToClock(1, settings); // answered before: no miss
        QCOMPARE(panel->gauge(), 1);
        QCOMPARE(int(form.state().ReplySeen[1]), 0);
        form.SendToClock(1, settings); // the previous frame went unanswered
        QCOMPARE(panel->gauge(), 0);
        QVERIFY(console.reply(answer)); // late, for the frame before
        QCOMPARE(panel->gauge(), 1);
        QCOMPARE(int(form.state().ReplySeen[1]), 1);
        // The late reply set ReplySeen, so this frame counts no miss for the one before.
        form.SendToClock(1, settings);
        QCOMPARE(panel->gauge(), 1);
        // All four frames sent, 5 bytes each, must have reached the line within 2 s.
        QCOMPARE(console.line->read(4 * 5, 2000).size(), 4 * 5);
    }

    // Replies count whether or not a frame went to that clock, and on an inactive panel too.
    void replyCountsWithoutAFrame() {
        ConnectedConsole console;
        TForm1& form = console.form;
        form.clockPanel(3)->setActive(false);
        QVERIFY(console.reply(hex("5A 03 04 12 34 03 26 D0")));
        QCOMPARE(form.clockPanel(3)->gauge(), 1);
        QCOMPARE(control<QLineEdit>(form, "Z3czas")->text(), QStringLiteral("12:34"));
        QCOMPARE(int(form.state().ReplySeen[3]), 1);
    }

    void gaugeStops_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("after"); // the gauge after each frame (and its reply)
        // From 97 with every frame answered, each reply adds a point until the gauge holds at 100.
        QTest::newRow("every frame answered: up to 100") << true << 97 << QList<int>{98, 99, 100, 100, 100};
        // With ReplySeen set beforehand, the first frame costs nothing; then each unanswered frame
        // takes a point until the gauge holds at 0.
        QTest::newRow("none answered: down to 0") << false << 3 << QList<int>{3, 2, 1, 0, 0};
    }
    void gaugeStops() {
        QFETCH(bool, answered);
        QFETCH(int, start);
        QFETCH(QList<int>, after);

        ConnectedConsole console;
        TForm1& form = console.form;
        ClockPanel* panel = form.clockPanel(4);
        form.state().ReplySeen[4] = 1; // the frame before was answered
        setLinkQuality(form, 4, start);
        for (int gauge : after) {
            form.SendToClock(4, bus::SettingsPoll(0xE0));
            if (answered)
                QVERIFY(console.reply(hex("5A 04 04 12 34 03 26 D1")));
            QCOMPARE(panel->gauge(), gauge);
        }
        // Each SettingsPoll frame is 5 bytes on the line.
        QCOMPARE(console.line->read(5 * after.size(), 3000).size(), 5 * after.size());
    }

    // Frames to all clocks, to the firmware addresses and the broadcast take no part in the count.
    void framesToOtherAddressesLeaveTheCountAlone() {
        ConnectedConsole console;
        TForm1& form = console.form;
        // At 10 a lost point would show. ReplySeen stays 0 from the start, so any frame counted
        // against a clock would cost it one.
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            setLinkQuality(form, clock, 10);
        form.SendToClock(0x00, bus::StopwatchStart());
        form.SendToClock(0x65, bus::FirmwareBlock(0, QByteArray(64, '\0')));
        form.SendToClock(0x66, bus::FirmwareEnd());
        form.bus().writeFrame(bus::TimeBroadcastFrame(QTime(1, 2, 3)));
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            QCOMPARE(form.clockPanel(clock)->gauge(), 10);
            QCOMPARE(int(form.state().ReplySeen[clock]), 0);
        }
        // Expected bytes are the 5-byte frame to 0x00, the 69-byte firmware block, the 5-byte
        // firmware end and the 10-byte broadcast, in the order sent.
        QCOMPARE(console.line->read(5 + 69 + 5 + 10).toHex(' '),
                 (hex("5A 00 01 01 5C") + bus::buildFrame(0x65, bus::FirmwareBlock(0, QByteArray(64, '\0'))) +
                  hex("5A 66 01 4B 0C") + bus::TimeBroadcastFrame(QTime(1, 2, 3)))
                     .toHex(' '));
    }
};

CZAS_TEST_MAIN(TstStatusReplies)
#include "tst_statusreplies.moc"
