#include "bus/messages.h"

#include "bus/frame.h"

namespace bus {

quint8 clockAddress(int clock, bool rtcMode) {
    return static_cast<quint8>(rtcMode ? clock + 16 * clock : clock);
}

quint8 SettingsByte(const ClockSettings& settings) {
    quint8 byte = 0;
    if (settings.countDown)
        byte |= 0x80;
    if (settings.displayOff)
        byte += 0x08;
    if (settings.brightness >= 1 && settings.brightness <= 3)
        byte += static_cast<quint8>(settings.brightness * 0x20);
    if (settings.oneShot)
        byte += 0x10;
    return byte;
}

QByteArray SettingsPoll(quint8 settingsByte) {
    return QByteArray(1, static_cast<char>(settingsByte));
}

QByteArray TimeBroadcast(const QTime& time) {
    return time.toString(QStringLiteral("HHmmss")).toLatin1();
}

QByteArray TimeBroadcastFrame(const QTime& time) {
    return buildFrame(BroadcastAddress, TimeBroadcast(time));
}

QByteArray StopwatchStart() {
    return QByteArray(1, '\x01');
}

QByteArray StopwatchStop() {
    return QByteArray(1, '\x02');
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
    const quint8 high = digitAt(text, 0);
    const quint8 low = digitAt(text, 1);
    return static_cast<quint8>(high << 4 | low);
}
} // namespace

QByteArray StopwatchSet(const QString& minutes, const QString& seconds) {
    QByteArray payload(1, '\x03');
    payload.append(static_cast<char>(packedBcd(minutes)));
    payload.append(static_cast<char>(packedBcd(seconds)));
    return payload;
}

QByteArray AddressChange(quint8 newAddress) {
    QByteArray payload(1, '\x01');
    payload.append(static_cast<char>(newAddress));
    return payload;
}

QByteArray FirmwareEnter() {
    return QByteArray(1, '\x04');
}

QByteArray FirmwareBlock(quint8 counter, const QByteArray& block) {
    QByteArray payload(1, static_cast<char>(counter));
    payload.append(block);
    return payload;
}

QByteArray FirmwareEnd() {
    return QByteArray(1, 'K');
}

int firmwareBlockCount(int imageSize) {
    return (imageSize + FirmwareBlockSize - 1) / FirmwareBlockSize;
}

QByteArray firmwareBlockBytes(const QByteArray& image, int index) {
    QByteArray block = image.mid(index * FirmwareBlockSize, FirmwareBlockSize);
    block.append(QByteArray(FirmwareBlockSize - block.size(), '\xFF'));
    return block;
}

} // namespace bus
