/*
 * Turns a frame already decoded by the bus layer (bus::FrameMeaning) into short Polish phrases for
 * the monitor's address and meaning columns. addressWords names whom a frame is for, or who sent a
 * reply, followed by the address byte in hex. meaningWords dispatches on the frame's message
 * variant, with one phrase builder or lambda per message kind. Frames of unknown meaning are
 * described by their direction, addressee and payload length. hexWords and bytesWords are the
 * shared helpers that the row texts and the statistics label also use.
 */
#include "monitor/framewords.h"

#include "bus/bcd.h"
#include "bus/messages.h"

namespace monitor {

namespace {

using M = bus::FrameMeaning;
using A = bus::Addressee;

// Merges several lambdas into one callable that carries all their call operators, so std::visit
// picks the lambda whose parameter matches the active alternative; the deduction guide below lets
// Overloaded{...} take its bases from the lambdas.
template <typename... Words> struct Overloaded : Words... { using Words::operator()...; };
template <typename... Words> Overloaded(Words...) -> Overloaded<Words...>;

QString addresseeWords(const A& to) {
    switch (to.kind) {
    case A::Clock:
        // A real-time clock gets ", RTC" added, for example clock 2 gives "zegar 2, RTC".
        return to.realTimeClock ? QStringLiteral("zegar %1, RTC").arg(to.clock)
                                : QStringLiteral("zegar %1").arg(to.clock);
    case A::AllClocks:
        return QStringLiteral("wszystkie, stoper");
    case A::Broadcast:
        return QStringLiteral("wszystkie, czas");
    case A::LoaderBlocks:
        return QStringLiteral("ładowanie");
    case A::LoaderEnd:
        return QStringLiteral("koniec ładowania");
    case A::Nobody:
        // Nobody leaves the switch on purpose; the return after it also catches any kind value the
        // switch does not name.
        break;
    }
    return QStringLiteral("nikt");
}

QString settingsWords(const bus::ClockSettings& settings) {
    QStringList parts;
    parts << (settings.countDown ? QStringLiteral("odliczanie w dół") : QStringLiteral("odliczanie w górę"));
    parts << QStringLiteral("jasność %1").arg(settings.brightness);
    parts << (settings.displayOff ? QStringLiteral("wyświetlacz wyłączony")
                                  : QStringLiteral("wyświetlacz włączony"));
    if (settings.oneShot)
        parts << QStringLiteral("żądanie jednorazowe");
    return QStringLiteral("ustawienia: ") + parts.join(QStringLiteral(", "));
}

QString broadcastWords(const M::TimeBroadcast& broadcast) {
    // The digits are split two, two and the rest, so "130509" becomes "13:05:09"; mid(4) keeps
    // every digit after the fourth, so a longer string all lands after the second colon.
    const QString digits = QString::fromLatin1(broadcast.digits);
    const QString shown =
        digits.mid(0, 2) + QLatin1Char(':') + digits.mid(2, 2) + QLatin1Char(':') + digits.mid(4);
    // When the broadcast is not a time, the phrase adds that the clocks skip it.
    return broadcast.time ? QStringLiteral("czas %1").arg(shown)
                          : QStringLiteral("czas %1, nie godzina: zegary go pomijają").arg(shown);
}

QString statusWords(const bus::ClockStatus& status) {
    QString words = QStringLiteral("odpowiedź %1").arg(status.timeText);
    if (status.red)
        words += QStringLiteral(" na czerwonym");
    words += QStringLiteral(", ") + status.voltageText;
    if (status.lowVoltage)
        words += QStringLiteral(" (niskie)");
    return words;
}

QString unknownWords(const M& frame) {
    // An unknown reply from a clock gets the same words whatever its addressee; only frames sent
    // to the clocks are split further by addressee.
    if (frame.direction == bus::Direction::FromClock)
        return QStringLiteral("odpowiedź, której konsola nie bierze");
    if (frame.addressee.kind == A::Nobody)
        return QStringLiteral("ramka do nikogo, %1").arg(bytesWords(frame.payload.size()));
    return QStringLiteral("nieznane polecenie, %1").arg(bytesWords(frame.payload.size()));
}

} // namespace

QString hexWords(quint8 byte) {
    // Base 16, padded to two digits and upper-cased: 5 gives "0x05", 90 gives "0x5A".
    return QStringLiteral("0x") + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString bytesWords(qint64 count) {
    // Polish plural: exactly 1 gives "bajt"; a last digit of 2–4, unless the last two digits are
    // 12–14, gives "bajty" (22 gives "22 bajty", 12 gives "12 bajtów"); 0 and every other count
    // give "bajtów". A negative count leaves negative remainders and so also ends in "bajtów".
    const qint64 tens = count % 100;
    const qint64 ones = count % 10;
    if (count == 1)
        return QStringLiteral("1 bajt");
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        return QStringLiteral("%1 bajty").arg(count);
    return QStringLiteral("%1 bajtów").arg(count);
}

QString addressWords(const M& frame) {
    const QString hex = hexWords(frame.addressByte);
    if (frame.direction == bus::Direction::FromClock) {
        // Only a status reply carries the sender's clock number, so only it is named "zegar N
        // (0x..)"; any other reply shows just the hex byte.
        if (const auto* reply = std::get_if<M::StatusReply>(&frame.message))
            return QStringLiteral("zegar %1 (%2)").arg(reply->status.clock).arg(hex);
        return hex;
    }
    // Frames to the clocks put the addressee's words first, then the raw address byte in brackets.
    return QStringLiteral("%1 (%2)").arg(addresseeWords(frame.addressee), hex);
}

// Every alternative of frame.message needs a lambda here, or std::visit does not compile. The
// Unknown lambda captures the frame because unknownWords reads its direction, addressee and
// payload.
QString meaningWords(const M& frame) {
    return std::visit(
        Overloaded{
            [](const M::SettingsPoll& poll) { return settingsWords(poll.settings); },
            [](const M::TimeBroadcast& broadcast) { return broadcastWords(broadcast); },
            [](const M::StopwatchStart&) { return QStringLiteral("stoper: start"); },
            [](const M::StopwatchStop&) { return QStringLiteral("stoper: stop"); },
            [](const M::StopwatchSet& set) {
                return QStringLiteral("stoper: ustaw %1:%2")
                    .arg(bus::nibbleDigits(set.minutes), bus::nibbleDigits(set.seconds));
            },
            [](const M::AddressChange& change) {
                return QStringLiteral("zmiana adresu na %1").arg(change.newAddress);
            },
            [](const M::FirmwareEnter&) { return QStringLiteral("początek ładowania firmware"); },
            [](const M::FirmwareBlock& block) {
                return QStringLiteral("blok firmware nr %1").arg(block.counter);
            },
            [](const M::FirmwareEnd&) { return QStringLiteral("koniec firmware"); },
            [](const M::StatusReply& reply) { return statusWords(reply.status); },
            [&frame](const M::Unknown&) { return unknownWords(frame); },
        },
        frame.message);
}

} // namespace monitor
