#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A clock's status reply: the time it shows, its two display flags and its supply voltage.
namespace bus {

constexpr int StatusPayloadSize = 4;

struct ClockStatus {
    int clock = 0;           // 1..4
    bool red = false;        // time shown on red
    bool minus = false;      // minutes shown as a minus sign and one digit
    QString timeText;        // "mm:ss" as the clock shows it
    quint32 volts100 = 0;    // supply voltage in hundredths of a volt
    QString voltageText;     // "12,00 V"
    bool lowVoltage = false; // 10,00 V or less
};

// Supply voltage in hundredths of a volt from the raw value; each clock has its own divider.
quint32 scaleVoltage(int clock, quint16 raw);
// Hundredths of a volt as text, always with a comma and two decimals: 950 → "9,50 V",
// 5 → "0,05 V", 12345 → "123,45 V".
QString voltageText(quint32 volts100);

// Decodes a reply frame's address byte and payload. Nothing for a sender outside 1..4 (an address
// that still carries the real-time-clock nibble included), nor for a payload shorter than a
// status reply; bytes after the fourth are ignored.
std::optional<ClockStatus> decodeStatus(quint8 addressByte, const QByteArray& payload);

} // namespace bus
