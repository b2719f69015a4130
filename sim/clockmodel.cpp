/*
 * Keeps one clock's state (address, display settings, stopwatch and real-time clock) and updates
 * it from each frame given to handle(), with the time passed in rather than read. Each running
 * time is held as a base value plus the moment it was taken, so stopwatchSeconds() and status()
 * work out what is shown when asked, and nothing ticks. While the firmware loader is active it
 * takes every frame. Otherwise a broadcast sets the time of day, a frame to all clocks is obeyed
 * without reply, and a frame to this clock is obeyed and answered with a status reply.
 */
#include "sim/clockmodel.h"

#include "bus/bcd.h"
#include "bus/clocks.h"
#include "bus/framemeaning.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {
// 99:59, the most a count-up shows: 5999 seconds.
constexpr int MaxCountUp = 99 * 60 + 59;
constexpr int MaxOvertime = 9 * 60 + 59; // the minus sign leaves one digit for the minutes
constexpr qint64 DayMs = 24 * 3600 * 1000;

using M = bus::FrameMeaning;
} // namespace

ClockModel::ClockModel(int address, quint16 rawVolts, qint64 timeOfDayMs, qint64 nowMs)
    : address_(address), rawVolts_(rawVolts), timeOfDayMs_(timeOfDayMs), rtcSinceMs_(nowMs) {}

ClockReaction ClockModel::handle(quint8 address, const QByteArray& payload, qint64 nowMs) {
    ClockReaction reaction;
    const M frame = bus::decodeFrame(bus::Direction::ToClocks, address, payload);
    const bus::Addressee& to = frame.addressee;
    // address_ can change by an address change, and later frames are matched against the new
    // address.
    const bool mine = to.kind == bus::Addressee::Clock && to.clock == address_;

    if (loader_.active()) {
        // The loader hears only its own two addresses, and a new start to the clock's address.
        if (to.kind == bus::Addressee::LoaderBlocks) {
            // Every outcome but Refused is acknowledged, a repeated block too.
            reaction.ack = loader_.block(payload) != FirmwareLoader::Block::Refused;
        } else if (std::holds_alternative<M::FirmwareEnd>(frame.message)) {
            reaction.firmwareImage = loader_.finish();
        } else if (mine && std::holds_alternative<M::FirmwareEnter>(frame.message)) {
            loader_.enter();
        }
        return reaction;
    }

    if (to.kind == bus::Addressee::Broadcast) {
        // Anything but six digits of a time of day leaves the real-time clock as it is.
        const auto* broadcast = std::get_if<M::TimeBroadcast>(&frame.message);
        if (broadcast && broadcast->time)
            setTimeOfDay(*broadcast->time, nowMs);
        return reaction;
    }
    // obey() changes the state, but no reply is given whatever it returns.
    if (to.kind == bus::Addressee::AllClocks) {
        obey(frame, nowMs);
        return reaction;
    }
    if (!mine)
        return reaction;

    // The addressee's flag picks what this status reply and later ones show. It is set even when
    // obey() then leaves no reply.
    rtcMode_ = to.realTimeClock;
    if (const auto* poll = std::get_if<M::SettingsPoll>(&frame.message))
        setSettings(poll->settings, nowMs);
    else if (!obey(frame, nowMs))
        return reaction;
    reaction.reply = status(nowMs);
    return reaction;
}

bool ClockModel::obey(const M& frame, qint64 nowMs) {
    if (std::holds_alternative<M::Unknown>(frame.message))
        return true; // no opcode, or not with its length: changes nothing
    switch (static_cast<bus::Opcode>(frame.payload.at(0))) {
    case bus::Opcode::Start: // also Opcode::AddressChange, which has the new address after it
        if (const auto* change = std::get_if<M::AddressChange>(&frame.message)) {
            if (bus::isClockAddress(change->newAddress))
                address_ = change->newAddress;
        } else if (!running_) {
            running_ = true;
            sinceMs_ = nowMs;
        }
        return true;
    case bus::Opcode::Stop:
        if (running_) {
            // Stopping freezes the shown value into the base.
            baseSeconds_ = stopwatchSeconds(nowMs);
            running_ = false;
        }
        return true;
    case bus::Opcode::Set:
        if (const auto* set = std::get_if<M::StopwatchSet>(&frame.message)) {
            // BCD minutes and seconds, capped at 99:59: 12 and 34 give 754. A running stopwatch
            // goes on from the new value.
            baseSeconds_ = std::min(bus::fromBcd(set->minutes) * 60 + bus::fromBcd(set->seconds), MaxCountUp);
            sinceMs_ = nowMs;
        }
        return true;
    case bus::Opcode::FirmwareEnter:
        loader_.enter(); // jumps into the loader at once: no reply
        return false;
    case bus::Opcode::FirmwareEnd:
        break; // heard only in the loader (above)
    }
    return true;
}

void ClockModel::rebase(qint64 nowMs) {
    baseSeconds_ = stopwatchSeconds(nowMs);
    sinceMs_ = nowMs;
}

void ClockModel::setSettings(const bus::ClockSettings& settings, qint64 nowMs) {
    // The base is taken before the direction flips, so the time counted so far stays. Counting up
    // for 10 s and then switching down counts down from 10.
    if (settings.countDown != countDown_ && running_)
        rebase(nowMs);
    countDown_ = settings.countDown;
    brightness_ = settings.brightness;
    displayOff_ = settings.displayOff;
}

void ClockModel::setTimeOfDay(const QTime& time, qint64 nowMs) {
    timeOfDayMs_ = time.msecsSinceStartOfDay();
    rtcSinceMs_ = nowMs;
}

int ClockModel::stopwatchSeconds(qint64 nowMs) const {
    if (!running_)
        return baseSeconds_;
    // A negative elapsed time counts as zero, and part seconds are dropped. Counting down from 30
    // with 45 s elapsed gives -15, floored at -9:59.
    const int elapsed = static_cast<int>(std::max<qint64>(0, nowMs - sinceMs_) / 1000);
    return countDown_ ? std::max(baseSeconds_ - elapsed, -MaxOvertime)
                      : std::min(baseSeconds_ + elapsed, MaxCountUp);
}

bus::StatusReply ClockModel::status(qint64 nowMs) const {
    bus::StatusReport report;
    report.clock = address_;
    report.rawVoltage = rawVolts_;
    if (rtcMode_) {
        // The result wraps at midnight: 23:59:59.5 plus 1000 ms gives 00:00:00.5. The report's
        // minutes field carries the hours and its seconds field the minutes.
        const qint64 timeOfDay = (timeOfDayMs_ + nowMs - rtcSinceMs_) % DayMs;
        const int minutesOfDay = static_cast<int>(timeOfDay / 60000);
        report.minutes = minutesOfDay / 60;
        report.seconds = minutesOfDay % 60;
    } else {
        const int shown = stopwatchSeconds(nowMs);
        report.minus = shown < 0;
        // Red in overtime, and also while a running countdown stands at exactly zero.
        report.red = report.minus || (shown == 0 && running_ && countDown_);
        report.minutes = std::abs(shown) / 60;
        report.seconds = std::abs(shown) % 60;
    }
    return bus::encodeStatus(report);
}

} // namespace sim
