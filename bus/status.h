#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>
#include <optional>

// A clock's status reply: the time it shows, its two display flags and its supply voltage.
namespace bus {

// A reply's address byte: the red flag, the minus flag, and the sender's own address 1..ClockCount
// (without the real-time-clock nibble that frames to it may carry). The payload: minutes and
// seconds in BCD, then the raw supply voltage, high byte first.
enum StatusAddressBits : quint8 {
    RedFlag = 0x80,
    MinusFlag = 0x40,
    SenderBits = 0x3F,
};
constexpr int StatusPayloadSize = 4;

// What a clock reports, before it goes into a status reply.
struct StatusReport {
    int clock = 0; // 1..ClockCount
    bool red = false;
    bool minus = false;
    int minutes = 0; // 0..99; with the minus flag the one digit shown, 0..9
    int seconds = 0; // 0..59
    quint16 rawVoltage = 0;
};

// A status reply's address byte and payload, as the clock sends them.
struct StatusReply {
    quint8 addressByte = 0;
    QByteArray payload;

    // The whole frame on the line.
    QByteArray frame() const;
};

StatusReply encodeStatus(const StatusReport& report);

// A status reply as the console reads it.
struct ClockStatus {
    int clock = 0;          // 1..ClockCount
    bool red = false;       // time shown on red
    bool minus = false;     // minutes shown as a minus sign and one digit
    QString timeText;       // "mm:ss" as the clock shows it
    quint8 minutesByte = 0; // the time's two fields as sent, packed BCD
    quint8 secondsByte = 0;
    quint16 rawVoltage = 0;  // as sent, before the clock's scaling
    quint32 volts100 = 0;    // supply voltage in hundredths of a volt
    QString voltageText;     // "12,00 V"
    bool lowVoltage = false; // 10,00 V or less

    bool operator==(const ClockStatus&) const = default;
};

// Supply voltage in hundredths of a volt from the raw value; each clock has its own divider.
quint32 scaleVoltage(int clock, quint16 raw);
// Hundredths of a volt as text, always with a comma and two decimals: 950 → "9,50 V",
// 5 → "0,05 V", 12345 → "123,45 V".
QString voltageText(quint32 volts100);

// Decodes a reply frame's address byte and payload. Nothing for a sender outside 1..ClockCount (an address
// that still carries the real-time-clock nibble included), nor for a payload shorter than a
// status reply; bytes after the fourth are ignored.
std::optional<ClockStatus> decodeStatus(quint8 addressByte, const QByteArray& payload);

// The time of day a clock in real-time-clock mode shows: it sends the hours in the minutes field
// and the minutes in the seconds field (its display shows hh:mm, never seconds). Nothing when the
// fields are no time of day: the minus flag, a nibble above 9, hours above 23 or minutes above 59.
std::optional<QTime> timeOfDayShown(const ClockStatus& status);

} // namespace bus
