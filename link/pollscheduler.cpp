#include "link/pollscheduler.h"

#include "link/timing.h"

TickPlan planTick(ConsoleState& state, const std::function<bool(int clock)>& isActive) {
    if (state.ReplyWaitTicks > 0)
        --state.ReplyWaitTicks;
    if (state.PollingEnabled != 1)
        return {TickPlan::Nothing, 0};

    if (++state.TickCount == BroadcastTicks) {
        state.TickCount = 0;
        return {TickPlan::Broadcast, 0};
    }
    if (state.PendingCommand != NoCommand)
        return {TickPlan::Command, 0};

    for (int clock = state.PollSlot + 1; clock <= bus::ClockCount; ++clock) {
        state.PollSlot = static_cast<quint8>(clock == bus::ClockCount ? 0 : clock);
        if (isActive(clock))
            return {TickPlan::Poll, clock};
    }
    return {TickPlan::EmptyRotation, 0};
}
