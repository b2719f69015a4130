#include "bus/framemeaning.h"

#include "bus/bcd.h"
#include "bus/clocks.h"

#include <algorithm>

namespace bus {

namespace {

using M = FrameMeaning;

template <typename... Words> struct Overloaded : Words... { using Words::operator()...; };
template <typename... Words> Overloaded(Words...) -> Overloaded<Words...>;

quint8 byteAt(const QByteArray& payload, int index) {
    return static_cast<quint8>(payload.at(index));
}

// Six ASCII digits hhmmss of a time of day.
std::optional<QTime> timeOfDay(const QByteArray& digits) {
    if (digits.size() != 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto number = [&digits](int at) { return (digits.at(at) - '0') * 10 + (digits.at(at + 1) - '0'); };
    const QTime time(number(0), number(2), number(4));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The stopwatch commands, which a clock takes whether they are sent to it alone or to all clocks.
M::Message stopwatchCommand(const QByteArray& payload) {
    if (payload == StopwatchStart())
        return M::StopwatchStart{};
    if (payload == StopwatchStop())
        return M::StopwatchStop{};
    if (payload.size() == 3 && payload.at(0) == opcodeByte(Opcode::Set))
        return M::StopwatchSet{byteAt(payload, 1), byteAt(payload, 2)};
    return M::Unknown{};
}

M::Message toOneClock(const QByteArray& payload) {
    if (payload.size() == 1 && isSettingsByte(byteAt(payload, 0)))
        return M::SettingsPoll{decodeSettingsByte(byteAt(payload, 0))};
    if (payload == FirmwareEnter())
        return M::FirmwareEnter{};
    if (payload.size() == 2 && payload.at(0) == opcodeByte(Opcode::AddressChange))
        return M::AddressChange{byteAt(payload, 1)};
    return stopwatchCommand(payload);
}

M::Message toClocks(const Addressee& addressee, const QByteArray& payload) {
    switch (addressee.kind) {
    case Addressee::Clock:
        return toOneClock(payload);
    case Addressee::AllClocks:
        return stopwatchCommand(payload);
    case Addressee::Broadcast:
        if (payload.size() == 6)
            return M::TimeBroadcast{payload, timeOfDay(payload)};
        return M::Unknown{};
    case Addressee::LoaderBlocks:
        if (payload.size() == FirmwareBlockPayloadSize)
            return M::FirmwareBlock{byteAt(payload, 0), payload.mid(1)};
        return M::Unknown{};
    case Addressee::LoaderEnd:
        if (payload == FirmwareEnd())
            return M::FirmwareEnd{};
        return M::Unknown{};
    case Addressee::Nobody:
        break;
    }
    return M::Unknown{};
}

QString settingsText(const ClockSettings& settings) {
    QStringList parts;
    parts << (settings.countDown ? QStringLiteral("count down") : QStringLiteral("count up"));
    parts << QStringLiteral("brightness %1").arg(settings.brightness);
    parts << (settings.displayOff ? QStringLiteral("display off") : QStringLiteral("display on"));
    if (settings.oneShot)
        parts << QStringLiteral("one-shot request");
    return parts.join(QStringLiteral(", "));
}

// A command to one clock or to all, without its addressee.
QString commandText(const M::Message& message) {
    return std::visit(Overloaded{
                          [](const M::StopwatchStart&) { return QStringLiteral("stopwatch start"); },
                          [](const M::StopwatchStop&) { return QStringLiteral("stopwatch stop"); },
                          [](const M::StopwatchSet& set) {
                              return QStringLiteral("stopwatch set %1:%2")
                                  .arg(nibbleDigits(set.minutes), nibbleDigits(set.seconds));
                          },
                          [](const M::AddressChange& change) {
                              return QStringLiteral("change address to %1").arg(change.newAddress);
                          },
                          [](const M::FirmwareEnter&) { return QStringLiteral("enter firmware loader"); },
                          [](const auto&) { return QStringLiteral("unknown command"); },
                      },
                      message);
}

QString toClocksText(const FrameMeaning& frame) {
    const Addressee& to = frame.addressee;
    switch (to.kind) {
    case Addressee::Clock: {
        const QString clock = QStringLiteral("clock %1%2")
                                  .arg(to.clock)
                                  .arg(to.realTimeClock ? QStringLiteral(" (real-time clock)") : QString());
        if (const auto* poll = std::get_if<M::SettingsPoll>(&frame.message))
            return QStringLiteral("poll %1: %2").arg(clock, settingsText(poll->settings));
        return QStringLiteral("%1: %2").arg(clock, commandText(frame.message));
    }
    case Addressee::AllClocks:
        return QStringLiteral("all clocks: %1").arg(commandText(frame.message));
    case Addressee::Broadcast:
        if (const auto* broadcast = std::get_if<M::TimeBroadcast>(&frame.message))
            return QStringLiteral("time broadcast %1:%2:%3")
                .arg(QString::fromLatin1(broadcast->digits.mid(0, 2)),
                     QString::fromLatin1(broadcast->digits.mid(2, 2)),
                     QString::fromLatin1(broadcast->digits.mid(4, 2)));
        return QStringLiteral("time broadcast with %1 bytes, not six digits").arg(frame.payload.size());
    case Addressee::LoaderBlocks:
        if (const auto* block = std::get_if<M::FirmwareBlock>(&frame.message))
            return QStringLiteral("firmware block %1").arg(block->counter);
        return QStringLiteral("firmware block of %1 bytes, not %2")
            .arg(frame.payload.size())
            .arg(FirmwareBlockPayloadSize);
    case Addressee::LoaderEnd:
        return std::holds_alternative<M::FirmwareEnd>(frame.message) ? QStringLiteral("firmware end")
                                                                     : QStringLiteral("unknown firmware end");
    case Addressee::Nobody:
        break;
    }
    return QStringLiteral("frame to address 0x%1, nobody's").arg(frame.addressByte, 2, 16, QLatin1Char('0'));
}

QString fromClockText(const FrameMeaning& frame) {
    const auto* reply = std::get_if<M::StatusReply>(&frame.message);
    if (!reply)
        return QStringLiteral("reply the console ignores");
    const ClockStatus& status = reply->status;
    return QStringLiteral("clock %1 replies %2%3, %4")
        .arg(status.clock)
        .arg(status.timeText, status.red ? QStringLiteral(" on red") : QString(), status.voltageText);
}

} // namespace

Addressee addresseeOf(quint8 addressByte) {
    switch (addressByte) {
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
        if (const auto status = decodeStatus(addressByte, payload))
            frame.message = M::StatusReply{*status};
        break;
    }
    return frame;
}

QString englishText(const FrameMeaning& frame) {
    switch (frame.direction) {
    case Direction::ToClocks:
        break;
    case Direction::FromClock:
        return fromClockText(frame);
    }
    return toClocksText(frame);
}

} // namespace bus
