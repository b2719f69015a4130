/*
 * Packs a clock's status into a reply's address byte and four-byte payload, and reads such a reply
 * back into what the console shows. encodeStatus puts the two flags above the sender's address,
 * and the time and voltage in the payload. decodeStatus reverses this, scales the voltage through
 * scaleVoltage and voltageText, and keeps the raw time bytes that timeOfDayShown later reads as
 * hours and minutes.
 */
#include "bus/status.h"

#include "bus/bcd.h"
#include "bus/clocks.h"
#include "bus/frame.h"

namespace bus {

quint32 scaleVoltage(int clock, quint16 raw) {
    // Clock 1 takes 1489 and every other clock takes 1418: raw 700 on clock 2 gives 700 × 1418 /
    // 1000 = 992, shown as "9,92 V".
    const quint32 factor = clock == 1 ? 1489u : 1418u;
    return static_cast<quint32>(raw) * factor / 1000u;
}

QString voltageText(quint32 volts100) {
    return QStringLiteral("%1,%2 V").arg(volts100 / 100).arg(volts100 % 100, 2, 10, QLatin1Char('0'));
}

QByteArray StatusReply::frame() const {
    return buildFrame(addressByte, payload);
}

StatusReply encodeStatus(const StatusReport& report) {
    StatusReply reply;
    // Red and minus set on clock 3 give 0x80 | 0x40 | 3 = 0xC3.
    reply.addressByte =
        static_cast<quint8>((report.red ? RedFlag : 0) | (report.minus ? MinusFlag : 0) | report.clock);
    reply.payload.append(static_cast<char>(toBcd(report.minutes)));
    reply.payload.append(static_cast<char>(toBcd(report.seconds)));
    reply.payload.append(static_cast<char>(report.rawVoltage >> 8));
    reply.payload.append(static_cast<char>(report.rawVoltage & 0xFF));
    return reply;
}

std::optional<ClockStatus> decodeStatus(quint8 addressByte, const QByteArray& payload) {
    ClockStatus status;
    status.red = addressByte & RedFlag;
    status.minus = addressByte & MinusFlag;
    status.clock = addressByte & SenderBits;
    if (!isClockAddress(status.clock) || payload.size() < StatusPayloadSize)
        return std::nullopt;

    const auto byte = [&payload](int i) { return static_cast<quint8>(payload.at(i)); };
    const QString minutes =
        status.minus ? QStringLiteral("-") + QString::number(byte(0) & 0x0F) : nibbleDigits(byte(0));
    const QString seconds = nibbleDigits(byte(1));
    status.minutesByte = byte(0);
    status.secondsByte = byte(1);
    status.timeText = minutes + QLatin1Char(':') + seconds;

    status.rawVoltage = static_cast<quint16>(byte(2) * 256 + byte(3));
    status.volts100 = scaleVoltage(status.clock, status.rawVoltage);
    status.voltageText = voltageText(status.volts100);
    // The limit is inclusive: 1000 (10,00 V) counts as low and 1001 does not.
    status.lowVoltage = status.volts100 <= 1000;
    return status;
}

std::optional<QTime> timeOfDayShown(const ClockStatus& status) {
    const auto decimal = [](quint8 byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; };
    if (status.minus || !decimal(status.minutesByte) || !decimal(status.secondsByte))
        return std::nullopt;
    const int hours = fromBcd(status.minutesByte);
    const int minutes = fromBcd(status.secondsByte);
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return QTime(hours, minutes);
}

} // namespace bus
