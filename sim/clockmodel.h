#pragma once

#include "bus/framemeaning.h"
#include "bus/status.h"
#include "sim/firmwareloader.h"

#include <QByteArray>
#include <optional>

// One clock on the bus, as plain state driven by the frames it hears and a time in milliseconds
// of a monotonic clock that the caller supplies. What a clock does with each frame, and what it
// shows, is told once, in docs/clocksim.md ("The clocks", "Firmware loading"), which
// `czasomir-clocksim --help` prints.
namespace sim {

struct ClockReaction {
    std::optional<bus::StatusReply> reply;
    bool ack = false;                        // the lone "!" of the firmware loader
    std::optional<QByteArray> firmwareImage; // the loader has just completed an image
};

class ClockModel {
public:
    // `timeOfDayMs`: what the real-time clock shows at `nowMs` until the first time broadcast.
    ClockModel(int address, quint16 rawVolts, qint64 timeOfDayMs, qint64 nowMs);

    ClockReaction handle(quint8 address, const QByteArray& payload, qint64 nowMs);
    bus::StatusReply status(qint64 nowMs) const;

    int address() const { return address_; }
    bool rtcMode() const { return rtcMode_; }
    bool countDown() const { return countDown_; }
    int brightness() const { return brightness_; }
    bool displayOff() const { return displayOff_; }
    bool running() const { return running_; }
    bool inLoader() const { return loader_.active(); }
    const FirmwareLoader& loader() const { return loader_; }
    // Signed seconds the stopwatch shows; below zero is overtime.
    int stopwatchSeconds(qint64 nowMs) const;

private:
    // Carries out a command to this clock or to all clocks, read by its opcode; false when the
    // clock has gone into its firmware loader, and so sends no reply.
    bool obey(const bus::FrameMeaning& frame, qint64 nowMs);
    void rebase(qint64 nowMs);
    void setSettings(const bus::ClockSettings& settings, qint64 nowMs);
    void setTimeOfDay(const QTime& time, qint64 nowMs);

    int address_;
    quint16 rawVolts_;
    bool rtcMode_ = false;
    bool countDown_ = false;
    int brightness_ = 0;
    bool displayOff_ = false;

    bool running_ = false;
    int baseSeconds_ = 0; // shown when the stopwatch last started, was set or changed direction
    qint64 sinceMs_ = 0;  // when that was
    qint64 timeOfDayMs_;  // real-time clock at rtcSinceMs_
    qint64 rtcSinceMs_;

    FirmwareLoader loader_;
};

} // namespace sim
