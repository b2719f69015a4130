#pragma once

#include "link/consolestate.h"

#include <functional>

// What one tick of the poll timer sends, decided from the shared state. At most one frame per
// tick: every BroadcastTicks-th tick of enabled polling the time broadcast, else a waiting operator command,
// else the settings of the next active clock in the rotation 1, 2, 3, 4, which never wraps within a tick.
struct TickPlan {
    enum What {
        Nothing,       // polling not enabled: the tick only counted the reply wait down
        Broadcast,     // the PC's time to all clocks
        Command,       // PendingCommand to the panel's target
        Poll,          // a settings poll to `clock`
        EmptyRotation, // the rotation reached clock 4 without finding an active clock
    };
    What what = Nothing;
    int clock = 0;
};

// Counts ReplyWaitTicks down and, with polling enabled, advances TickCount and PollSlot as the
// tick that sends the returned plan. `isActive(n)` tells whether clock n takes part in the rotation.
TickPlan planTick(ConsoleState& state, const std::function<bool(int clock)>& isActive);
