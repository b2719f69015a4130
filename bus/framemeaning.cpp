/*
 * Turns a frame's direction, address byte and payload into a FrameMeaning, and writes one as a
 * line of English. For a frame to the clocks, decodeFrame finds the addressee with addresseeOf.
 * toClocks then picks the message from the addressee and the payload's size and first byte. A
 * reply goes to decodeStatus instead. englishText visits the message variant with one lambda per
 * alternative, and the helpers in the anonymous namespace build the pieces of text: clock, target
 * of a command, settings and status. A frame that no rule matches keeps the variant's default,
 * Unknown.
 */
#include "bus/framemeaning.h"

#include "bus/bcd.h"
#include "bus/clocks.h"

#include <algorithm>

namespace bus {

namespace {

using M = FrameMeaning;

// Merges the lambdas given to englishText into one visitor whose operator() overloads are those of
// each lambda; the deduction guide lets Overloaded{...} be written without template arguments.
template <typename... Words> struct Overloaded : Words... { using Words::operator()...; };
template <typename... Words> Overloaded(Words...) -> Overloaded<Words...>;

quint8 byteAt(const QByteArray& payload, int index) {
    return static_cast<quint8>(payload.at(index));
}

// Six ASCII digits hhmmss of a time of day.
std::optional<QTime> timeOfDay(const QByteArray& digits) {
    // Length and every character are checked before any digit is read, so number() below sees only
    // '0'..'9'.
    if (digits.size() != 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto number = [&digits](int at) { return (digits.at(at) - '0') * 10 + (digits.at(at + 1) - '0'); };
    const QTime time(number(0), number(2), number(4));
    // QTime refuses out-of-range fields, so "250000" or "126100" gives no time even though all six
    // characters are digits.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// A command to one clock or to all, or the end of loading, read by its opcode. Each opcode is taken
// only from the addressees it is meant for and with its own length; a first byte that is no opcode
// means nothing to a clock.
M::Message command(Addressee::Kind to, const QByteArray& payload) {
    // An empty payload has no opcode byte to read.
    if (payload.isEmpty())
        return M::Unknown{};
    const bool oneClock = to == Addressee::Clock;
    const bool stopwatch = oneClock || to == Addressee::AllClocks; // a clock takes these either way
    const qsizetype size = payload.size();
    // A byte that is no opcode matches no case and falls through to Unknown below.
    switch (static_cast<Opcode>(byteAt(payload, 0))) {
    case Opcode::Start: // the byte of Opcode::AddressChange too, which has the new address after it
        // Size alone tells the two apart: 01 is a start, and 01 03 sent to one clock asks it to
        // take address 3.
        if (size == 1 && stopwatch)
            return M::StopwatchStart{};
        if (size == 2 && oneClock)
            return M::AddressChange{byteAt(payload, 1)};
        break;
    case Opcode::Stop:
        if (size == 1 && stopwatch)
            return M::StopwatchStop{};
        break;
    case Opcode::Set:
        if (size == 3 && stopwatch)
            return M::StopwatchSet{byteAt(payload, 1), byteAt(payload, 2)};
        break;
    case Opcode::FirmwareEnter:
        if (size == 1 && oneClock)
            return M::FirmwareEnter{};
        break;
    case Opcode::FirmwareEnd:
        // Only a frame to the loader's end address ends loading; a lone 'K' to one clock or to all
        // clocks is Unknown.
        if (size == 1 && to == Addressee::LoaderEnd)
            return M::FirmwareEnd{};
        break;
    }
    return M::Unknown{};
}

M::Message toClocks(const Addressee& addressee, const QByteArray& payload) {
    switch (addressee.kind) {
    case Addressee::Clock:
        // The settings poll is tried before the opcodes; this is unambiguous because the
        // static_assert in bus/messages.h proves that no opcode has its low three bits clear. A
        // lone 0x00 to a clock is therefore a poll with every setting off.
        if (payload.size() == 1 && isSettingsByte(byteAt(payload, 0)))
            return M::SettingsPoll{decodeSettingsByte(byteAt(payload, 0))};
        return command(addressee.kind, payload);
    case Addressee::AllClocks:
    case Addressee::LoaderEnd:
        // These addressees take no settings poll, so a lone settings byte sent to them goes to
        // command and ends as Unknown.
        return command(addressee.kind, payload);
    case Addressee::Broadcast:
        // Any six bytes make a TimeBroadcast; timeOfDay leaves its time empty when they are not a
        // valid hhmmss.
        if (payload.size() == 6)
            return M::TimeBroadcast{payload, timeOfDay(payload)};
        return M::Unknown{};
    case Addressee::LoaderBlocks:
        // Exactly 65 bytes: the first is the counter, the other 64 are the block's image bytes.
        if (payload.size() == FirmwareBlockPayloadSize)
            return M::FirmwareBlock{byteAt(payload, 0), payload.mid(1)};
        return M::Unknown{};
    case Addressee::Nobody:
        break;
    }
    return M::Unknown{};
}

QString settingsText(const ClockSettings& settings) {
    QStringList parts;
    // Brightness is printed as the decoded number 0..3; the one-shot request is named only when it
    // is set.
    parts << (settings.countDown ? QStringLiteral("count down") : QStringLiteral("count up"));
    parts << QStringLiteral("brightness %1").arg(settings.brightness);
    parts << (settings.displayOff ? QStringLiteral("display off") : QStringLiteral("display on"));
    if (settings.oneShot)
        parts << QStringLiteral("one-shot request");
    return parts.join(QStringLiteral(", "));
}

QString clockText(const Addressee& clock) {
    // The real-time-clock note follows the number: clock 3 addressed as 0x33 reads "clock 3
    // (real-time clock)".
    return QStringLiteral("clock %1%2")
        .arg(clock.clock)
        .arg(clock.realTimeClock ? QStringLiteral(" (real-time clock)") : QString());
}

// A command with whom it is for: one clock or all (the only addressees a command is read for).
QString commandText(const FrameMeaning& frame, const QString& command) {
    // Any addressee other than AllClocks is written as one clock; every caller shown passes only
    // Clock or AllClocks frames.
    const QString to = frame.addressee.kind == Addressee::AllClocks ? QStringLiteral("all clocks")
                                                                    : clockText(frame.addressee);
    return QStringLiteral("%1: %2").arg(to, command);
}

// A frame that means nothing to its addressee, or a reply that the console ignores.
QString unknownText(const FrameMeaning& frame) {
    // A reply has no addressee of its own, so every Unknown reply gets the same words whatever its
    // bytes.
    if (frame.direction == Direction::FromClock)
        return QStringLiteral("reply the console ignores");
    switch (frame.addressee.kind) {
    case Addressee::Clock:
    case Addressee::AllClocks:
        return commandText(frame, QStringLiteral("unknown command"));
    case Addressee::Broadcast:
        return QStringLiteral("time broadcast with %1 bytes, not six digits").arg(frame.payload.size());
    case Addressee::LoaderBlocks:
        return QStringLiteral("firmware block of %1 bytes, not %2")
            .arg(frame.payload.size())
            .arg(FirmwareBlockPayloadSize);
    case Addressee::LoaderEnd:
        return QStringLiteral("unknown firmware end");
    case Addressee::Nobody:
        break;
    }
    // Nobody: the address byte as two hex digits, for example 0x05 for a clock number above
    // ClockCount.
    return QStringLiteral("frame to address 0x%1, nobody's").arg(frame.addressByte, 2, 16, QLatin1Char('0'));
}

QString statusText(const ClockStatus& status) {
    // The three strings fill %2, %3 and %4 in one pass; "on red" appears only when the status says
    // red.
    return QStringLiteral("clock %1 replies %2%3, %4")
        .arg(status.clock)
        .arg(status.timeText, status.red ? QStringLiteral(" on red") : QString(), status.voltageText);
}

} // namespace

Addressee addresseeOf(quint8 addressByte) {
    switch (addressByte) {
    // The four fixed addresses are matched first, since each of them would fail the nibble test
    // below and read as Nobody.
    case AllClocksAddress:
        return {Addressee::AllClocks};
    case BroadcastAddress:
        return {Addressee::Broadcast};
    case FirmwareBlockAddress:
        return {Addressee::LoaderBlocks};
    case FirmwareEndAddress:
        return {Addressee::LoaderEnd};
    default:
        break;
    }
    // n, or n + 16 × n for the real-time-clock display.
    const int low = addressByte & 0x0F;
    const int high = addressByte >> 4;
    // The low nibble must be 1..ClockCount and the high nibble zero or equal to it: 0x03 is clock
    // 3, 0x33 is clock 3 in real-time-clock mode, and 0x32 and 0x05 are Nobody.
    if (!isClockAddress(low) || (high != 0 && high != low))
        return {Addressee::Nobody};
    return {Addressee::Clock, low, high != 0};
}

FrameMeaning decodeFrame(Direction direction, quint8 addressByte, const QByteArray& payload) {
    FrameMeaning frame;
    frame.direction = direction;
    frame.addressByte = addressByte;
    frame.payload = payload;
    switch (direction) {
    case Direction::ToClocks:
        frame.addressee = addresseeOf(addressByte);
        frame.message = toClocks(frame.addressee, payload);
        break;
    case Direction::FromClock:
        // A reply keeps the addressee as Nobody; when decodeStatus yields no status, the message
        // stays the variant's first alternative, Unknown.
        if (const auto status = decodeStatus(addressByte, payload))
            frame.message = M::StatusReply{*status};
        break;
    }
    return frame;
}

// Words for every message and no catch-all: a new message does not build until the trace can tell it.
QString englishText(const FrameMeaning& frame) {
    return std::visit(
        Overloaded{
            [&frame](const M::Unknown&) { return unknownText(frame); },
            [&frame](const M::SettingsPoll& poll) {
                return QStringLiteral("poll %1: %2")
                    .arg(clockText(frame.addressee), settingsText(poll.settings));
            },
            [](const M::TimeBroadcast& broadcast) {
                // The six bytes are printed as sent, so a broadcast whose time is empty still
                // shows its digits.
                return QStringLiteral("time broadcast %1:%2:%3")
                    .arg(QString::fromLatin1(broadcast.digits.mid(0, 2)),
                         QString::fromLatin1(broadcast.digits.mid(2, 2)),
                         QString::fromLatin1(broadcast.digits.mid(4, 2)));
            },
            [&frame](const M::StopwatchStart&) {
                return commandText(frame, QStringLiteral("stopwatch start"));
            },
            [&frame](const M::StopwatchStop&) {
                return commandText(frame, QStringLiteral("stopwatch stop"));
            },
            [&frame](const M::StopwatchSet& set) {
                // nibbleDigits prints each nibble as a number, so minutes 0x04 and seconds 0x00
                // read "04:00".
                return commandText(frame, QStringLiteral("stopwatch set %1:%2")
                                              .arg(nibbleDigits(set.minutes), nibbleDigits(set.seconds)));
            },
            [&frame](const M::AddressChange& change) {
                return commandText(frame, QStringLiteral("change address to %1").arg(change.newAddress));
            },
            [&frame](const M::FirmwareEnter&) {
                return commandText(frame, QStringLiteral("enter firmware loader"));
            },
            [](const M::FirmwareBlock& block) {
                // A block and the end of loading name no clock: they travel to the loader's
                // addresses, not to a clock's address.
                return QStringLiteral("firmware block %1").arg(block.counter);
            },
            [](const M::FirmwareEnd&) { return QStringLiteral("firmware end"); },
            [](const M::StatusReply& reply) { return statusText(reply.status); },
        },
        frame.message);
}

} // namespace bus
