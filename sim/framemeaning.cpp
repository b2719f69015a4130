/*
 * Turns console frames and clock replies into short trace texts. The broadcast, all-clocks and
 * firmware addresses are tried first. Anything else must be a clock address, and its payload is
 * matched as a poll, then loader entry, then address change, then stopwatch command, in that
 * order. Replies go through the bus status decoder.
 */
#include "sim/framemeaning.h"

#include "bus/bcd.h"
#include "bus/messages.h"
#include "bus/status.h"

namespace sim {

namespace {
// Bit 7 is the count direction, bits 5 and 6 the brightness 0 to 3, bit 3 display off, and bit 4 a
// one-shot request: 0xE0 reads "count down, brightness 3, display on".
QString settingsText(quint8 byte) {
    QStringList parts;
    parts << ((byte & 0x80) ? QStringLiteral("count down") : QStringLiteral("count up"));
    parts << QStringLiteral("brightness %1").arg((byte >> 5) & 0x03);
    parts << ((byte & 0x08) ? QStringLiteral("display off") : QStringLiteral("display on"));
    if (byte & 0x10)
        parts << QStringLiteral("one-shot request");
    return parts.join(QStringLiteral(", "));
}

// The stopwatch commands, which go to one clock or to all; empty for anything else.
QString stopwatchText(const QByteArray& payload) {
    if (payload == bus::StopwatchStart())
        return QStringLiteral("stopwatch start");
    if (payload == bus::StopwatchStop())
        return QStringLiteral("stopwatch stop");
    // The set command is 0x03 followed by two bytes, each shown as digits through
    // bus::nibbleDigits.
    if (payload.size() == 3 && payload.at(0) == '\x03')
        return QStringLiteral("stopwatch set %1:%2")
            .arg(bus::nibbleDigits(static_cast<quint8>(payload.at(1))),
                 bus::nibbleDigits(static_cast<quint8>(payload.at(2))));
    return {};
}
} // namespace

QString describeToClocks(quint8 address, const QByteArray& payload) {
    if (address == bus::BroadcastAddress) {
        // Six bytes are read as three Latin-1 pairs: "123456" becomes "time broadcast 12:34:56".
        // Any other length is reported by its size.
        if (payload.size() == 6)
            return QStringLiteral("time broadcast %1:%2:%3")
                .arg(QString::fromLatin1(payload.mid(0, 2)), QString::fromLatin1(payload.mid(2, 2)),
                     QString::fromLatin1(payload.mid(4, 2)));
        return QStringLiteral("time broadcast with %1 bytes, not six digits").arg(payload.size());
    }
    if (address == bus::AllClocksAddress) {
        const QString command = stopwatchText(payload);
        return QStringLiteral("all clocks: %1")
            .arg(command.isEmpty() ? QStringLiteral("unknown command") : command);
    }
    if (address == bus::FirmwareBlockAddress) {
        if (payload.size() == 1 + bus::FirmwareBlockSize)
            return QStringLiteral("firmware block %1").arg(static_cast<quint8>(payload.at(0)));
        return QStringLiteral("firmware block of %1 bytes, not 65").arg(payload.size());
    }
    if (address == bus::FirmwareEndAddress)
        return payload == bus::FirmwareEnd() ? QStringLiteral("firmware end")
                                             : QStringLiteral("unknown firmware end");

    // The low nibble is the clock 1 to 4, and the high nibble is 0 or repeats it for the real-time
    // clock. So 0x02 is clock 2, 0x22 is clock 2 (real-time clock), and 0x12 and 0x05 belong to
    // nobody.
    const int low = address & 0x0F;
    const int high = address >> 4;
    if (low < 1 || low > 4 || (high != 0 && high != low))
        return QStringLiteral("frame to address 0x%1, nobody's").arg(address, 2, 16, QLatin1Char('0'));
    const QString clock =
        QStringLiteral("clock %1%2").arg(low).arg(high ? QStringLiteral(" (real-time clock)") : QString());

    // A single byte with its low three bits clear is a poll. It is checked before the command
    // forms, so such a byte is never read as a command.
    if (payload.size() == 1 && (static_cast<quint8>(payload.at(0)) & 0x07) == 0)
        return QStringLiteral("poll %1: %2").arg(clock, settingsText(static_cast<quint8>(payload.at(0))));
    if (payload == bus::FirmwareEnter())
        return QStringLiteral("%1: enter firmware loader").arg(clock);
    if (payload.size() == 2 && payload.at(0) == '\x01')
        return QStringLiteral("%1: change address to %2").arg(clock).arg(static_cast<quint8>(payload.at(1)));
    const QString command = stopwatchText(payload);
    return QStringLiteral("%1: %2").arg(clock,
                                        command.isEmpty() ? QStringLiteral("unknown command") : command);
}

QString describeReply(quint8 addressByte, const QByteArray& payload) {
    const auto status = bus::decodeStatus(addressByte, payload);
    if (!status)
        return QStringLiteral("reply the console ignores");
    return QStringLiteral("clock %1 replies %2%3, %4")
        .arg(status->clock)
        .arg(status->timeText, status->red ? QStringLiteral(" on red") : QString(), status->voltageText);
}

} // namespace sim
