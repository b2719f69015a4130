#pragma once

#include "bus/messages.h"
#include "link/consolestate.h"
#include "maintenance/firmwaretransfer.h"
#include "support/recordingprompts.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <algorithm>

inline constexpr qint64 Ms = 1'000'000; // nanoseconds

// Plays the loading clock, the 100 ms tick and the window thread's clock. Each sending of a block
// is answered by the next entry of the script: receive events separated by '|', "" for silence
// ("!" a lone acknowledgement, "!Z" the same byte arriving together with another). An event comes
// 41 ms after the sending began (the 69-byte frame takes about 36 ms to cross the line, the "!"
// half a millisecond more, and the clock takes a few ms), or "@ms" after it ("!@1030"). Ticks
// come every 100 ms. A wait for events moves the clock on to the next receive event or tick,
// whichever is due first, and handles it; handling the waiting events handles those already due.
// Sending takes no time. A sending with an answer is a block the clock took. Everything sent,
// shown and paused goes into one log, in order.
class ScriptedClock {
public:
    static constexpr qint64 AnswerAfter = 41 * Ms;
    static constexpr qint64 TickEvery = 100 * Ms;

    ScriptedClock(ConsoleState& state, RecordingPrompts& prompts, QStringList script)
        : state_(state), log_(prompts.shown), script_(std::move(script)) {}

    FirmwareTransfer::Hooks hooks() {
        return {[this](quint8 address, const QByteArray& payload) { send(address, payload); },
                [this] {
                    while (!pending_.isEmpty() && pending_.first().at <= now_)
                        receive(pending_.takeFirst());
                },
                [this] {
                    if (!pending_.isEmpty() && pending_.first().at <= nextTick_) {
                        receive(pending_.takeFirst());
                    } else {
                        now_ = nextTick_;
                        nextTick_ += TickEvery;
                        if (state_.ReplyWaitTicks > 0)
                            --state_.ReplyWaitTicks;
                    }
                },
                [this](int percent) {
                    log_ << QStringLiteral("gauge %1").arg(percent);
                    gauges << percent;
                },
                {},
                [this] { return now_; }};
    }
    // Time passes on the window thread's clock (something else took it: a check of a clock).
    void passTime(qint64 ns) {
        now_ += ns;
        while (nextTick_ <= now_)
            nextTick_ += TickEvery;
    }
    // Bytes that arrive while the window thread is blocked.
    void arriveLater(const QByteArray& bytes) { arrive({now_, bytes}); }

    QList<QByteArray> blockPayloads; // every FirmwareBlock payload sent, resends included
    QMap<int, QByteArray> taken;     // the blocks the clock took, by counter: what it loads
    QList<int> gauges;

private:
    struct Arrival {
        qint64 at;
        QByteArray bytes;
    };

    void send(quint8 address, const QByteArray& payload) {
        if (address == bus::FirmwareBlockAddress) {
            log_ << QStringLiteral("block %1").arg(quint8(payload.at(0)));
            blockPayloads << payload;
            const QString answer = script_.value(sendings_++, QStringLiteral("!"));
            if (answer.isEmpty())
                return;
            taken[quint8(payload.at(0))] = payload.mid(1);
            for (const QString& event : answer.split('|')) {
                const QStringList bytesAndDelay = event.split('@');
                const qint64 delay = bytesAndDelay.size() > 1 ? bytesAndDelay[1].toInt() * Ms : AnswerAfter;
                arrive({now_ + delay, bytesAndDelay[0].toLatin1()});
            }
        } else if (address == bus::FirmwareEndAddress && payload == bus::FirmwareEnd()) {
            log_ << QStringLiteral("end");
        } else if (payload == bus::FirmwareEnter()) {
            log_ << QStringLiteral("enter %1").arg(address);
        } else {
            log_
                << QStringLiteral("unexpected %1: %2").arg(address).arg(QString::fromLatin1(payload.toHex()));
        }
    }
    void arrive(const Arrival& arrival) {
        auto later = std::upper_bound(pending_.begin(), pending_.end(), arrival.at,
                                      [](qint64 at, const Arrival& a) { return at < a.at; });
        pending_.insert(later, arrival);
    }
    // As the receive event does: a lone byte is kept, anything else leaves "."; the time is noted.
    void receive(const Arrival& arrival) {
        now_ = std::max(now_, arrival.at);
        state_.LastRxTime = now_;
        state_.LastRxByte = arrival.bytes.size() == 1 ? quint8(arrival.bytes[0]) : '.';
    }

    ConsoleState& state_;
    QStringList& log_;
    QStringList script_;
    int sendings_ = 0;
    QList<Arrival> pending_; // by arrival time
    qint64 now_ = 0;
    qint64 nextTick_ = TickEvery;
};
