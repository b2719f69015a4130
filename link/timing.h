#pragma once

// The console's timing on the bus. The poll timer's tick is the unit: at most one frame goes out
// per tick, and the other spans are counted in ticks, so each is a whole number of poll periods.
constexpr int PollPeriodMs = 100;

// Frames on the line begin at least this far apart. On the half-duplex line a clock answers a
// frame within a few milliseconds of it; a frame sent sooner after another would collide with that
// reply. The tolerance lets a tick that comes a few milliseconds early (the timer's jitter, a
// longer event pass in the tick before) send without waiting.
constexpr int FrameSpacingToleranceMs = 5;
constexpr int MinFrameSpacingMs = PollPeriodMs - FrameSpacingToleranceMs;

// A tick that finds the line's last frame more recent than this much short of MinFrameSpacingMs is
// late: one of the ticks that piled up while the window thread was held up, or one right behind
// a frame sent outside the ticks. It sends nothing and is not made up. A tick closer to its time
// waits (blocking) for the rest of the spacing and sends.
constexpr int LongestTickWaitMs = PollPeriodMs / 2;

// Ticks in a span of `ms` milliseconds.
constexpr int ticksIn(int ms) {
    return ms / PollPeriodMs;
}

// The PC's time of day goes to all clocks once in this span.
constexpr int BroadcastIntervalMs = 6000;
constexpr int BroadcastTicks = ticksIn(BroadcastIntervalMs);

// START looks whether the port is open this long after opening it. A blocking pause, not ticks.
constexpr int ConnectPauseMs = 100;

// After STOP the port stays open this long, in steps of one poll period, so that a reply on its
// way is still taken in.
constexpr int DisconnectPauseMs = 1000;
constexpr int DisconnectSteps = ticksIn(DisconnectPauseMs);

static_assert(BroadcastIntervalMs % PollPeriodMs == 0 && DisconnectPauseMs % PollPeriodMs == 0,
              "every span is a whole number of ticks");
