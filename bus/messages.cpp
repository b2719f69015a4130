/*
 * Builds the payloads the console sends, the address bytes they go to and the SettingsByte, and
 * reads a SettingsByte back. Stopwatch digits go through packedBcd and digitAt, which throw
 * ConversionError at the first bad or missing character. A firmware image is cut into 64-byte
 * blocks by firmwareBlockBytes and counted by firmwareBlockCount.
 */
#include "bus/messages.h"

#include "bus/bcd.h"
#include "bus/frame.h"

namespace bus {

quint8 clockAddress(int clock, bool rtcMode) {
    // Clock 3 in real-time-clock mode is 3 + 48 = 0x33.
    return static_cast<quint8>(rtcMode ? clock + 16 * clock : clock);
}

quint8 SettingsByte(const ClockSettings& settings) {
    quint8 byte = 0;
    // The bits do not overlap, so adding is the same as or-ing: count down with brightness 3 gives
    // 0x80 + 0x60 = 0xE0. A brightness outside 1..3 adds nothing, the same as 0.
    if (settings.countDown)
        byte |= CountDownBit;
    if (settings.displayOff)
        byte += DisplayOffBit;
    if (settings.brightness >= 1 && settings.brightness <= 3)
        byte += static_cast<quint8>(settings.brightness << BrightnessShift);
    if (settings.oneShot)
        byte += OneShotBit;
    return byte;
}

ClockSettings decodeSettingsByte(quint8 byte) {
    return {(byte & CountDownBit) != 0, (byte >> BrightnessShift) & 0x03, (byte & DisplayOffBit) != 0,
            (byte & OneShotBit) != 0};
}

QByteArray SettingsPoll(quint8 settingsByte) {
    return QByteArray(1, static_cast<char>(settingsByte));
}

QByteArray TimeBroadcast(const QTime& time) {
    // HH is the 24-hour clock: 13:05:09 becomes "130509".
    return time.toString(QStringLiteral("HHmmss")).toLatin1();
}

QByteArray TimeBroadcastFrame(const QTime& time) {
    return buildFrame(BroadcastAddress, TimeBroadcast(time));
}

QByteArray StopwatchStart() {
    return QByteArray(1, opcodeByte(Opcode::Start));
}

QByteArray StopwatchStop() {
    return QByteArray(1, opcodeByte(Opcode::Stop));
}

namespace {
quint8 digitAt(const QString& text, int index) {
    if (index >= text.size())
        throw ConversionError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(text).toStdString());
    const QChar c = text.at(index);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        throw ConversionError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(c).toStdString());
    return static_cast<quint8>(c.unicode() - '0');
}

quint8 packedBcd(const QString& text) {
    const quint8 first = digitAt(text, 0);
    const quint8 second = digitAt(text, 1);
    // Only the first two characters are read: "59" gives 59, packed as 0x59; "4" throws on the
    // missing second digit, and "045" reads as 04.
    return toBcd(first * 10 + second);
}
} // namespace

QByteArray StopwatchSet(const QString& minutes, const QString& seconds) {
    QByteArray payload(1, opcodeByte(Opcode::Set));
    payload.append(static_cast<char>(packedBcd(minutes)));
    payload.append(static_cast<char>(packedBcd(seconds)));
    return payload;
}

QByteArray AddressChange(quint8 newAddress) {
    QByteArray payload(1, opcodeByte(Opcode::AddressChange));
    payload.append(static_cast<char>(newAddress));
    return payload;
}

QByteArray FirmwareEnter() {
    return QByteArray(1, opcodeByte(Opcode::FirmwareEnter));
}

QByteArray FirmwareBlock(quint8 counter, const QByteArray& block) {
    QByteArray payload(1, static_cast<char>(counter));
    payload.append(block);
    return payload;
}

QByteArray FirmwareEnd() {
    return QByteArray(1, opcodeByte(Opcode::FirmwareEnd));
}

int firmwareBlockCount(int imageSize) {
    // Rounded up: 64 bytes make one block, 65 make two, and an empty image makes none.
    return (imageSize + FirmwareBlockSize - 1) / FirmwareBlockSize;
}

QByteArray firmwareBlockBytes(const QByteArray& image, int index) {
    QByteArray block = image.mid(index * FirmwareBlockSize, FirmwareBlockSize);
    // Only the last block can be short: a 100-byte image gives 36 bytes at index 1, then 28 bytes
    // of 0xFF.
    block.append(QByteArray(FirmwareBlockSize - block.size(), '\xFF'));
    return block;
}

} // namespace bus
