#pragma once

#include "bus/clocks.h"

#include <QStringList>
#include <QtGlobal>
#include <array>
#include <chrono>

// The window thread's monotonic clock, in nanoseconds: the time base of LastRxTime.
inline qint64 monotonicNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One value per clock, indexed by the clock number 1..ClockCount (index 0 unused).
template <typename T> using PerClock = std::array<T, bus::ClockCount + 1>;

// LastRxByte when it holds no lone byte: a receive event sets it so before it reads, and the
// firmware transfer clears it so around each block.
constexpr quint8 NoLoneByte = '.';

// An operator stopwatch command waiting for the next tick that sends no time broadcast.
enum PendingCommandValue : quint8 { NoCommand = 0, StartCommand = 1, StopCommand = 2, SetCommand = 3 };

// The console's shared state, read and written on the window thread only.
struct ConsoleState {
    quint8 PollingEnabled = 0;  // the scheduler sends only when it is exactly 1
    quint16 ReplyWaitTicks = 0; // countdown, one per tick while above 0
    quint16 TickCount = 0;      // ticks since the last time broadcast
    quint8 PollSlot = 0;        // the next clock considered is PollSlot + 1
    PendingCommandValue PendingCommand = NoCommand;
    PerClock<quint8> RtcMode{};         // clock shows its real-time clock (1) or stopwatch (0)
    PerClock<quint8> DblClickRequest{}; // one-shot request for the next settings poll
    PerClock<quint8> ReplySeen{};       // a reply came since the last frame to that clock
    PerClock<quint8> LinkQuality{};     // 0..100, replies against frames (link/linkquality.h)
    quint8 LastRxByte = 0;              // NoLoneByte, or the one byte a receive event delivered alone
    qint64 LastRxTime = 0;              // when the receive event that set LastRxByte ran (monotonicNanos)
    quint16 FirmwareSize = 0;
    QStringList PortNames;
    QStringList DeviceNames;

    // One poll for the pre-event check, asked for a clock not in the rotation (link/pollscheduler.h).
    PerClock<quint8> CheckPollRequest{};

    // One settings poll asked for by a service exchange (maintenance/clockprobe.h): to `clock`
    // (0: none asked for), with the clock panel's settings, but its display as `display` says. The
    // next tick that may send takes it, polling paused or not.
    enum ServiceDisplay : quint8 {
        PanelDisplay, // as the panel's display-off box says
        DisplayOff,
        DisplayOn,
    };
    struct ServicePollRequest {
        quint8 clock = 0;
        ServiceDisplay display = PanelDisplay;
    };
    ServicePollRequest ServicePoll;
};
