/*
 * Checks the bytes the bus layer puts on the line. framesOnTheLine builds each message with
 * buildFrame and compares the result with a frame written out in hex. The other slots cover the
 * settings byte's bit layout and its decoding, how a firmware image is cut into 64-byte blocks
 * padded with 0xFF, and the StopwatchSet inputs that throw ConversionError. In every expected
 * frame the first byte is 5A, then comes the address, then the payload length, then the payload,
 * and last a checksum byte.
 */
#include "bus/frame.h"
#include "bus/messages.h"
#include "support/hex.h"

#include <QtTest>

namespace {
// Puts the four panel settings into one settings byte and wraps it as a poll payload. The braced
// list follows ClockSettings' field order: countDown, brightness, displayOff, oneShot.
QByteArray settingsPayload(bool countDown, int brightness, bool displayOff, bool oneShot) {
    return bus::SettingsPoll(bus::SettingsByte({countDown, brightness, displayOff, oneShot}));
}
} // namespace

// Every message the console sends, framed as it goes on the line.
class TstMessages : public QObject {
    Q_OBJECT
private slots:
    void framesOnTheLine_data() {
        QTest::addColumn<int>("clock");    // 1..4, or -1 for an address passed as it is
        QTest::addColumn<bool>("rtcMode"); // only for a clock
        QTest::addColumn<int>("address");  // used when clock is -1
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");

        // The third byte is the payload length: 01 here for the single settings byte, 03 for a set
        // command, 06 for a time broadcast.
        QTest::newRow("settings 0x60 to clock 1")
            << 1 << false << 0 << settingsPayload(false, 3, false, false) << hex("5A 01 01 60 BC");
        // The same payload with real-time mode turns the address from 01 into 11. Clock 3 becomes
        // 33 and clock 4 becomes 44 in the rows below.
        QTest::newRow("settings 0x60 to clock 1, real-time clock")
            << 1 << true << 0 << settingsPayload(false, 3, false, false) << hex("5A 11 01 60 CC");
        QTest::newRow("settings to clock 2: down, brightness 3, display on")
            << 2 << false << 0 << settingsPayload(true, 3, false, false) << hex("5A 02 01 E0 3D");
        QTest::newRow("settings to clock 3: down, brightness 0, display off")
            << 3 << false << 0 << settingsPayload(true, 0, true, false) << hex("5A 03 01 88 E6");
        QTest::newRow("settings to clock 1 with the one-shot request")
            << 1 << false << 0 << settingsPayload(true, 3, false, true) << hex("5A 01 01 F0 4C");
        QTest::newRow("settings: brightness 1, nothing else")
            << 4 << false << 0 << settingsPayload(false, 1, false, false) << hex("5A 04 01 20 7F");
        QTest::newRow("settings: brightness 2, display off, one-shot")
            << 4 << false << 0 << settingsPayload(false, 2, true, true) << hex("5A 04 01 58 B7");
        QTest::newRow("start, all clocks")
            << -1 << false << 0x00 << bus::StopwatchStart() << hex("5A 00 01 01 5C");
        QTest::newRow("stop, all clocks")
            << -1 << false << 0x00 << bus::StopwatchStop() << hex("5A 00 01 02 5D");
        // Each two-digit string goes out as one byte with the same two digits, so "04" and "00"
        // become 04 00.
        QTest::newRow("set 04:00, all clocks")
            << -1 << false << 0x00 << bus::StopwatchSet("04", "00") << hex("5A 00 03 03 04 00 64");
        QTest::newRow("set 10:00 to clock 3, real-time clock")
            << 3 << true << 0 << bus::StopwatchSet("10", "00") << hex("5A 33 03 03 10 00 A3");
        QTest::newRow("set 07:30 to clock 2")
            << 2 << false << 0 << bus::StopwatchSet("07", "30") << hex("5A 02 03 03 07 30 99");
        QTest::newRow("set 99:59, all clocks")
            << -1 << false << 0x00 << bus::StopwatchSet("99", "59") << hex("5A 00 03 03 99 59 52");
        QTest::newRow("address change of clock 1 to 2")
            << 1 << false << 0 << bus::AddressChange(2) << hex("5A 01 02 01 02 60");
        QTest::newRow("firmware enter, clock 4")
            << 4 << false << 0 << bus::FirmwareEnter() << hex("5A 04 01 04 63");
        QTest::newRow("firmware enter, clock 4, real-time clock")
            << 4 << true << 0 << bus::FirmwareEnter() << hex("5A 44 01 04 A3");
        QTest::newRow("firmware end")
            << -1 << false << int(bus::FirmwareEndAddress) << bus::FirmwareEnd() << hex("5A 66 01 4B 0C");
        QTest::newRow("time broadcast 13:05:09")
            << -1 << false << int(bus::BroadcastAddress) << bus::TimeBroadcast(QTime(13, 5, 9))
            << hex("5A FF 06 31 33 30 35 30 39 91");
        QTest::newRow("time broadcast 00:00:00")
            << -1 << false << int(bus::BroadcastAddress) << bus::TimeBroadcast(QTime(0, 0, 0))
            << hex("5A FF 06 30 30 30 30 30 30 7F");
        QTest::newRow("time broadcast 23:59:58, 24-hour")
            << -1 << false << int(bus::BroadcastAddress) << bus::TimeBroadcast(QTime(23, 59, 58))
            << hex("5A FF 06 32 33 35 39 35 38 9F");
    }
    void framesOnTheLine() {
        QFETCH(int, clock);
        QFETCH(bool, rtcMode);
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        // A clock number goes through clockAddress together with rtcMode. Rows with clock -1 send
        // to their fixed address as it stands, such as the broadcast or firmware-end address.
        const quint8 to = clock > 0 ? bus::clockAddress(clock, rtcMode) : static_cast<quint8>(address);
        // Both sides are compared as spaced hex text, so a failure prints the two frames byte by
        // byte.
        QCOMPARE(bus::buildFrame(to, payload).toHex(' '), frame.toHex(' '));
    }

    void broadcastFrameIsTheBroadcastPayloadToAllClocks() {
        // The expected frame is the same as in the "time broadcast 13:05:09" row, so
        // TimeBroadcastFrame must equal buildFrame to BroadcastAddress with the TimeBroadcast
        // payload.
        QCOMPARE(bus::TimeBroadcastFrame(QTime(13, 5, 9)).toHex(' '),
                 hex("5A FF 06 31 33 30 35 30 39 91").toHex(' '));
    }

    void settingsByteIsAMultipleOfEight_data() {
        QTest::addColumn<int>("brightness");
        for (int b = 0; b <= 3; ++b)
            QTest::addRow("brightness %d", b) << b;
    }
    void settingsByteIsAMultipleOfEight() {
        QFETCH(int, brightness);
        // The three flag bits of the counter walk every one of the eight combinations, so with
        // four brightness rows all 32 settings bytes are checked.
        for (int flags = 0; flags < 8; ++flags) {
            const quint8 byte =
                bus::SettingsByte({bool(flags & 1), brightness, bool(flags & 2), bool(flags & 4)});
            // The low three bits are never set in a settings byte. The one-byte commands 01, 02
            // and 04 use exactly those bits, and settingsByteDecodes expects isSettingsByte to
            // reject them.
            QCOMPARE(byte % 8, 0);
            // Brightness sits in bits 5 and 6. For example, count down with brightness 3 gives
            // 0x80 | 0x60 = 0xE0, the panel default below.
            QCOMPARE((byte >> 5) & 3, brightness);
            QCOMPARE(bool(byte & 0x80), bool(flags & 1));
            QCOMPARE(bool(byte & 0x08), bool(flags & 2));
            QCOMPARE(bool(byte & 0x10), bool(flags & 4));
        }
    }

    // What a clock reads from a one-byte payload: a settings byte, or one of the one-byte commands.
    void settingsByteDecodes_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("countDown");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<bool>("displayOff");
        QTest::addColumn<bool>("oneShot");
        QTest::newRow("panel default E0") << 0xE0 << true << true << 3 << false << false;
        QTest::newRow("88: down, dark, off") << 0x88 << true << true << 0 << true << false;
        QTest::newRow("F0: one-shot") << 0xF0 << true << true << 3 << false << true;
        // Worked: brightness 2 is 0x40, display off adds 0x08 and one-shot adds 0x10, which gives
        // 0x58 with count down clear.
        QTest::newRow("58: brightness 2, off, one-shot") << 0x58 << true << false << 2 << true << true;
        QTest::newRow("20: brightness 1") << 0x20 << true << false << 1 << false << false;
        // Zero is still a settings byte: everything off at brightness 0.
        QTest::newRow("00: everything off") << 0x00 << true << false << 0 << false << false;
        QTest::newRow("01 start is no settings byte") << 0x01 << false << false << 0 << false << false;
        QTest::newRow("02 stop is no settings byte") << 0x02 << false << false << 0 << false << false;
        QTest::newRow("04 firmware enter is no settings byte")
            << 0x04 << false << false << 0 << false << false;
    }
    void settingsByteDecodes() {
        QFETCH(int, byte);
        QFETCH(bool, settings);
        QCOMPARE(bus::isSettingsByte(static_cast<quint8>(byte)), settings);
        if (!settings)
            return;
        const bus::ClockSettings decoded = bus::decodeSettingsByte(static_cast<quint8>(byte));
        QTEST(decoded.countDown, "countDown");
        QTEST(decoded.brightness, "brightness");
        QTEST(decoded.displayOff, "displayOff");
        QTEST(decoded.oneShot, "oneShot");
        // Encoding the decoded settings must give back the same byte, so decoding and encoding
        // stay exact inverses over these rows.
        QCOMPARE(int(bus::SettingsByte(decoded)), byte);
    }

    void firmwareBlocks_data() {
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("imageBytesInLast");
        // The block count rounds up: 100 bytes are one full block of 64 plus 36 image bytes,
        // followed by 28 filler bytes.
        QTest::newRow("100 bytes: two blocks, filler") << 100 << 2 << 36;
        QTest::newRow("4096 bytes: full blocks, no filler block") << 4096 << 64 << 64;
        // 8188 = 127 × 64 + 60, so 128 blocks, and the last block holds 60 image bytes and 4
        // fillers.
        QTest::newRow("8188 bytes: last holds 60 and 4 fillers") << 8188 << 128 << 60;
        QTest::newRow("one byte") << 1 << 1 << 1;
        QTest::newRow("65 bytes") << 65 << 2 << 1;
    }
    void firmwareBlocks() {
        QFETCH(int, imageSize);
        QFETCH(int, blocks);
        QFETCH(int, imageBytesInLast);

        QByteArray image(imageSize, Qt::Uninitialized);
        for (int i = 0; i < imageSize; ++i)
            image[i] = static_cast<char>((i * 7 + 3) % 251); // no 0xFF, so filler is told apart
        QCOMPARE(bus::firmwareBlockCount(imageSize), blocks);

        QByteArray sent;
        for (int index = 0; index < blocks; ++index) {
            const QByteArray frame = bus::buildFrame(
                bus::FirmwareBlockAddress,
                bus::FirmwareBlock(static_cast<quint8>(index), bus::firmwareBlockBytes(image, index)));
            // 69 bytes: start, address, length, block index, 64 data bytes and the checksum. The
            // length byte 0x41 is 65, the index plus its data.
            QCOMPARE(frame.size(), 69);
            QCOMPARE(quint8(frame[1]), quint8(0x65));
            QCOMPARE(quint8(frame[2]), quint8(0x41));
            QCOMPARE(quint8(frame[3]), quint8(index));
            // The checksum covers every byte before it, the start byte included.
            QCOMPARE(bus::checksum(frame.left(68)), quint8(frame[68]));
            // Only the 64 data bytes after the index are collected, to rebuild the image as the
            // clock receives it.
            sent += frame.mid(4, 64);
        }
        QCOMPARE(sent.left(imageSize), image);
        // Whatever follows the image in the last block must be 0xFF. An image that fills its last
        // block, like 4096 bytes, leaves an empty tail here.
        QCOMPARE(sent.mid(imageSize), QByteArray(64 - imageBytesInLast, '\xFF'));
    }

    void setConversionFailures_data() {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("single character in minutes") << "7"
                                                     << "00";
        QTest::newRow("single character in seconds") << "07"
                                                     << "3";
        QTest::newRow("letter in minutes") << "0a"
                                           << "00";
        QTest::newRow("letter in seconds") << "00"
                                           << "x0";
        QTest::newRow("empty minutes") << ""
                                       << "00";
        QTest::newRow("space") << " 5"
                               << "00";
        QTest::newRow("sign") << "-5"
                              << "00";
    }
    // StopwatchSet must throw when a field is not exactly two decimal digits. Each row breaks that
    // in one field, by length, by a letter, by being empty, or by a space or sign.
    void setConversionFailures() {
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        QVERIFY_THROWS_EXCEPTION(ConversionError, bus::StopwatchSet(minutes, seconds));
    }
};

// No QApplication is created; the frames are built and compared without any widgets.
QTEST_APPLESS_MAIN(TstMessages)
#include "tst_messages.moc"
