#include "bus/status.h"

#include "bus/bcd.h"
#include "bus/clocks.h"

namespace bus {

quint32 scaleVoltage(int clock, quint16 raw) {
    const quint32 factor = clock == 1 ? 1489u : 1418u;
    return static_cast<quint32>(raw) * factor / 1000u;
}

QString voltageText(quint32 volts100) {
    return QStringLiteral("%1,%2 V").arg(volts100 / 100).arg(volts100 % 100, 2, 10, QLatin1Char('0'));
}

std::optional<ClockStatus> decodeStatus(quint8 addressByte, const QByteArray& payload) {
    ClockStatus status;
    status.red = addressByte & 0x80;
    status.minus = addressByte & 0x40;
    status.clock = addressByte & 0x3F;
    if (!isClockAddress(status.clock) || payload.size() < StatusPayloadSize)
        return std::nullopt;

    const auto byte = [&payload](int i) { return static_cast<quint8>(payload.at(i)); };
    const QString minutes =
        status.minus ? QStringLiteral("-") + QString::number(byte(0) & 0x0F) : nibbleDigits(byte(0));
    const QString seconds = nibbleDigits(byte(1));
    status.timeText = minutes + QLatin1Char(':') + seconds;

    const quint16 raw = static_cast<quint16>(byte(2) * 256 + byte(3));
    status.volts100 = scaleVoltage(status.clock, raw);
    status.voltageText = voltageText(status.volts100);
    status.lowVoltage = status.volts100 <= 1000;
    return status;
}

} // namespace bus
