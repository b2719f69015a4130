#pragma once

#include "link/consolestate.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <functional>

// What one tick of the poll timer sends, decided from the shared state. At most one frame per
// tick. With polling paused (a maintenance window open) only a service poll (ServicePoll) goes,
// the one frame a paused tick may send. With polling enabled: every BroadcastTicks-th tick the
// time broadcast, else a waiting operator command, else a service poll, else the pre-event check's poll of a
// clock outside the rotation (lowest clock first, each asked for once), else the settings of the next active
// clock in the rotation 1..ClockCount, which never wraps within a tick. A check poll takes the rotation's
// step: the rotation waits for the next tick and goes on where it stood, in its order. A late tick (the
// line's last frame too recent, see LongestTickWaitMs) is skipped: it only counts the reply wait
// down, so the broadcast comes every BroadcastTicks-th tick that was not skipped and the rotation
// goes on where it stood.
struct TickPlan {
    enum What {
        Nothing,       // polling not enabled and no service poll: the tick only counted the reply wait down
        Broadcast,     // the PC's time to all clocks
        Command,       // PendingCommand to the panel's target
        Poll,          // a settings poll to `clock`, the rotation's
        CheckPoll,     // a settings poll to `clock`, not active, for the pre-event check
        ServicePoll,   // a settings poll to `clock` asked for by a service exchange (ServicePoll)
        EmptyRotation, // the rotation reached the last clock without finding an active clock
        Late,          // polling enabled, but the line's last frame too recent: a skipped tick
    };
    What what = Nothing;
    int clock = 0;
};

// Counts ReplyWaitTicks down and, with polling enabled and the tick not late, advances TickCount
// and PollSlot as the tick that sends the returned plan. `isActive(n)` tells whether clock n
// takes part in the rotation; `late` whether the tick is late (then nothing else moves). A service
// poll is taken from ServicePoll as it is planned, whether the clock is active or not. A check
// poll is taken from CheckPollRequest as it is planned; one asked for a clock that has become
// active meanwhile is dropped, sending nothing: the rotation polls that clock.
TickPlan planTick(ConsoleState& state, const std::function<bool(int clock)>& isActive, bool late = false);

// A clock panel's settings, read from its controls at every tick: nothing is cached, so a change
// reaches the clock with its next poll.
struct PanelSettings {
    bool active = true;
    bool countDown = true;
    bool displayOff = false;
    int brightness = 3; // 0..3
};

// The stopwatch panel as a command reads it when it is sent.
struct StopwatchInputs {
    int target = 0;  // 1..ClockCount, or 0 for all clocks
    QString minutes; // two decimal digits each
    QString seconds;
};

// What a tick reads besides the shared state, at the moment of the tick.
struct TickInputs {
    PerClock<PanelSettings> panels;
    StopwatchInputs stopwatch;
    QTime timeOfDay;
    bool late = false; // the line's last frame is too recent for this tick to send (planTick)
};

// What a tick sends: its plan, and for a command or a settings poll the address and payload that
// SendToClock frames (a clock 1..ClockCount, without the real-time-clock nibble that SendToClock
// adds, or 0 for all clocks), or for the time broadcast the whole frame, written as it stands.
struct TickFrame {
    TickPlan plan;
    quint8 address = 0;
    QByteArray payload;
    QByteArray frame;
};

// Plans the tick (planTick) and builds what it sends. A settings poll carries the clock's panel
// settings, a check poll and a service poll too (a service poll's display as it asks);
// the rotation's poll takes the clock's one-shot request with it
// (DblClickRequest is cleared here), a check poll leaves it for the rotation. A command stays
// pending until its sender has sent it. Digits of a set command that are not two decimal digits
// each throw ConversionError, and the tick then sends nothing.
TickFrame decideTick(ConsoleState& state, const TickInputs& inputs);
