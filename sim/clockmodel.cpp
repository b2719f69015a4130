#include "sim/clockmodel.h"

#include "bus/bcd.h"
#include "bus/clocks.h"
#include "bus/messages.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {
constexpr int MaxCountUp = 99 * 60 + 59;
constexpr int MaxOvertime = 9 * 60 + 59; // the minus sign leaves one digit for the minutes
constexpr qint64 DayMs = 24 * 3600 * 1000;

bool isSettingsPoll(const QByteArray& payload) {
    return payload.size() == 1 && bus::isSettingsByte(static_cast<quint8>(payload.at(0)));
}
} // namespace

ClockModel::ClockModel(int address, quint16 rawVolts, qint64 timeOfDayMs, qint64 nowMs)
    : address_(address), rawVolts_(rawVolts), timeOfDayMs_(timeOfDayMs), rtcSinceMs_(nowMs) {}

ClockReaction ClockModel::handle(quint8 address, const QByteArray& payload, qint64 nowMs) {
    ClockReaction reaction;
    const bool mine = address == address_ || address == bus::clockAddress(address_, true);

    if (loader_.active()) {
        // The loader hears only its own two addresses, and a new start to the clock's address.
        if (address == bus::FirmwareBlockAddress) {
            reaction.ack = loader_.block(payload) != FirmwareLoader::Block::Refused;
        } else if (address == bus::FirmwareEndAddress && payload == bus::FirmwareEnd()) {
            reaction.firmwareImage = loader_.finish();
        } else if (mine && payload == bus::FirmwareEnter()) {
            loader_.enter();
        }
        return reaction;
    }

    if (address == bus::BroadcastAddress) {
        setTimeOfDay(payload, nowMs);
        return reaction;
    }
    if (address == bus::AllClocksAddress) {
        stopwatchCommand(payload, nowMs);
        return reaction;
    }
    if (!mine)
        return reaction;

    rtcMode_ = address != address_;
    if (payload == bus::FirmwareEnter()) {
        loader_.enter(); // jumps into the loader at once: no reply
        return reaction;
    }
    if (isSettingsPoll(payload)) {
        setSettings(static_cast<quint8>(payload.at(0)), nowMs);
    } else if (payload.size() == 2 && payload.at(0) == bus::opcodeByte(bus::Opcode::AddressChange)) {
        const int newAddress = static_cast<quint8>(payload.at(1));
        if (bus::isClockAddress(newAddress))
            address_ = newAddress;
    } else {
        stopwatchCommand(payload, nowMs);
    }
    reaction.reply = status(nowMs);
    return reaction;
}

void ClockModel::stopwatchCommand(const QByteArray& payload, qint64 nowMs) {
    if (payload == bus::StopwatchStart() && !running_) {
        running_ = true;
        sinceMs_ = nowMs;
    } else if (payload == bus::StopwatchStop() && running_) {
        baseSeconds_ = stopwatchSeconds(nowMs);
        running_ = false;
    } else if (payload.size() == 3 && payload.at(0) == bus::opcodeByte(bus::Opcode::Set)) {
        const int minutes = bus::fromBcd(static_cast<quint8>(payload.at(1)));
        const int seconds = bus::fromBcd(static_cast<quint8>(payload.at(2)));
        baseSeconds_ = std::min(minutes * 60 + seconds, MaxCountUp);
        sinceMs_ = nowMs;
    }
}

void ClockModel::rebase(qint64 nowMs) {
    baseSeconds_ = stopwatchSeconds(nowMs);
    sinceMs_ = nowMs;
}

void ClockModel::setSettings(quint8 byte, qint64 nowMs) {
    const bus::ClockSettings settings = bus::decodeSettingsByte(byte);
    if (settings.countDown != countDown_ && running_)
        rebase(nowMs);
    countDown_ = settings.countDown;
    brightness_ = settings.brightness;
    displayOff_ = settings.displayOff;
}

void ClockModel::setTimeOfDay(const QByteArray& digits, qint64 nowMs) {
    if (digits.size() != 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const int hours = digits.mid(0, 2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    const int seconds = digits.mid(4, 2).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59)
        return;
    timeOfDayMs_ = ((hours * 60 + minutes) * 60 + seconds) * qint64(1000);
    rtcSinceMs_ = nowMs;
}

int ClockModel::stopwatchSeconds(qint64 nowMs) const {
    if (!running_)
        return baseSeconds_;
    const int elapsed = static_cast<int>(std::max<qint64>(0, nowMs - sinceMs_) / 1000);
    return countDown_ ? std::max(baseSeconds_ - elapsed, -MaxOvertime)
                      : std::min(baseSeconds_ + elapsed, MaxCountUp);
}

bus::StatusReply ClockModel::status(qint64 nowMs) const {
    bus::StatusReport report;
    report.clock = address_;
    report.rawVoltage = rawVolts_;
    if (rtcMode_) {
        const qint64 timeOfDay = (timeOfDayMs_ + nowMs - rtcSinceMs_) % DayMs;
        const int minutesOfDay = static_cast<int>(timeOfDay / 60000);
        report.minutes = minutesOfDay / 60;
        report.seconds = minutesOfDay % 60;
    } else {
        const int shown = stopwatchSeconds(nowMs);
        report.minus = shown < 0;
        report.red = report.minus || (shown == 0 && running_ && countDown_);
        report.minutes = std::abs(shown) / 60;
        report.seconds = std::abs(shown) % 60;
    }
    return bus::encodeStatus(report);
}

} // namespace sim
