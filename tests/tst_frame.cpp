/*
 * Tests the bus frame in two ways: building a frame from an address and a payload and reading both
 * back, and a receive parser that assembles frames from bytes arriving in separate events. Every
 * frame shown is 5A, then the address, the payload length, the payload, and a checksum equal to
 * the byte sum of everything before it, modulo 256. Each parser row drives one FrameParser through
 * feed() in order, then checks what stays in its buffer.
 */
#include "bus/frame.h"
#include "bus/frameparser.h"
#include "support/hex.h"

#include <QtTest>

class TstFrame : public QObject {
    Q_OBJECT
private slots:
    void buildsFrames_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // 5A + 01 + 01 + 60 = BC; in the next row, address 11 raises the sum by 0x10 to CC.
        QTest::newRow("settings to clock 1") << 0x01 << hex("60") << hex("5A 01 01 60 BC");
        QTest::newRow("same in rtc mode") << 0x11 << hex("60") << hex("5A 11 01 60 CC");
        // The payload is the ASCII text itself, so the length byte is 06, and
        // 5A+FF+06+31+33+30+35+30+39 = 0x291 keeps its low byte 91.
        QTest::newRow("time broadcast")
            << 0xFF << QByteArray("130509") << hex("5A FF 06 31 33 30 35 30 39 91");
        QTest::newRow("status reply") << 0x01 << hex("12 34 03 26") << hex("5A 01 04 12 34 03 26 CE");
        QTest::newRow("empty payload") << 0x01 << QByteArray() << hex("5A 01 00 5B");
        // 65 bytes give the length byte 0x41; the checksum comes from bus::checksum over header
        // and block instead of a typed constant.
        QByteArray block(65, '\xFF');
        QByteArray big = QByteArray::fromHex("5A6541") + block;
        QTest::newRow("65-byte firmware block")
            << 0x65 << block << QByteArray(big + char(bus::checksum(big)));
    }
    void buildsFrames() {
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        // Compared as spaced hex text, so a mismatch prints readable bytes.
        QCOMPARE(bus::buildFrame(static_cast<quint8>(address), payload).toHex(' '), frame.toHex(' '));
        // and read back from the whole frame
        QCOMPARE(int(bus::frameAddress(frame)), address);
        QCOMPARE(bus::framePayload(frame).toHex(' '), payload.toHex(' '));
    }

    // Each row: receive events separated by '|', then the frames the parser hands on, one per
    // event ('-' for none), and what stays in the buffer after the last event.
    void parsesAcrossReceiveEvents_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("handedOn");
        QTest::addColumn<QByteArray>("leftOver");
        QTest::newRow("split over two events")
            << "5A 01|04 12 34 03 26 CE" << QStringList{"-", "01:12340326"} << QByteArray();
        QTest::newRow("junk before the start byte")
            << "00 13 5A 01 04 12 34 03 26 CE" << QStringList{"01:12340326"} << QByteArray();
        QTest::newRow("junk only, hunting") << "00 13 21" << QStringList{"-"} << QByteArray();
        QTest::newRow("two replies in one event: only the first")
            << "5A 01 04 12 34 03 26 CE 5A 02 04 12 34 03 26 CF" << QStringList{"01:12340326"}
            << QByteArray();
        // 0x0C is 12, so the parser drops the frame on seeing the length byte and keeps nothing,
        // without waiting for more bytes.
        QTest::newRow("length above 11 refused at once") << "5A 01 0C" << QStringList{"-"} << QByteArray();
        QTest::newRow("length 11 accepted") << "5A 01 0B 00 00 00 00 00 00 00 00 00 00 00 66"
                                            << QStringList{"01:0000000000000000000000"} << QByteArray();
        QTest::newRow("length 0 accepted") << "5A 01 00 5B" << QStringList{"01:"} << QByteArray();
        QTest::newRow("bad checksum, then a good frame") << "5A 01 04 12 34 03 26 CF|5A 02 04 12 34 03 26 CF"
                                                         << QStringList{"-", "02:12340326"} << QByteArray();
        // The second event's 5A lands where the length byte goes, and 0x5A is above 11, so the
        // frame is refused and nothing is handed on.
        QTest::newRow("no new hunt while collecting: a later 5A is data")
            << "5A 01|5A 01 04 12 34 03 26 CE" << QStringList{"-", "-"} << QByteArray();
        QTest::newRow("junk kept ahead of an unresolved frame")
            << "00 13 5A 01" << QStringList{"-"} << hex("00 13 5A 01");
        QTest::newRow("start byte alone waits") << "5A" << QStringList{"-"} << hex("5A");
    }
    void parsesAcrossReceiveEvents() {
        QFETCH(QString, events);
        QFETCH(QStringList, handedOn);
        QFETCH(QByteArray, leftOver);

        bus::FrameParser parser;
        const QStringList chunks = events.split('|');
        // Each event needs its own expectation, since the loop indexes handedOn by event.
        QCOMPARE(chunks.size(), handedOn.size());
        for (int i = 0; i < chunks.size(); ++i) {
            const auto frame = parser.feed(hex(chunks[i].toLatin1().constData()));
            // The address is two hex digits and the payload is uppercase hex without spaces, so an
            // empty payload reads "01:".
            const QString got = frame ? QString::number(frame->address, 16).rightJustified(2, '0') + ":" +
                                            QString::fromLatin1(frame->payload.toHex().toUpper())
                                      : QStringLiteral("-");
            QCOMPARE(got, handedOn[i]);
        }
        // Bytes still waiting for a frame to resolve; junk ahead of an unfinished frame stays as
        // well.
        QCOMPARE(parser.RxBuffer().toHex(' '), leftOver.toHex(' '));
    }

    // A start byte found deep in a large receive event is still resolved correctly: positions
    // are not kept in a byte, so nothing wraps past 255.
    void largeEventDoesNotOverflow() {
        bus::FrameParser parser;
        QByteArray junk(300, '\x00');
        // 5A+03+04+00+10+02+58 = CB, so this frame is valid, and it starts at offset 300.
        const auto frame = parser.feed(junk + hex("5A 03 04 00 10 02 58 CB"));
        QVERIFY(frame.has_value());
        QCOMPARE(frame->address, quint8(0x03));
        QVERIFY(parser.RxBuffer().isEmpty());
        // Once the frame is handed on, the parser no longer reports a start byte found.
        QVERIFY(!parser.StartFound());
    }
};

QTEST_GUILESS_MAIN(TstFrame)
#include "tst_frame.moc"
