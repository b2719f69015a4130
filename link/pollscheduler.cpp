/*
 * Turns each timer tick into at most one frame. planTick decides what the tick sends and moves the
 * shared counters. decideTick then builds, from the panels' inputs, either an address and payload
 * or a whole broadcast frame. Both change ConsoleState, so a second call for the same tick would
 * advance TickCount and PollSlot again and use up requests meant for later ticks.
 */
#include "link/pollscheduler.h"

#include "bus/messages.h"
#include "link/timing.h"

#include <optional>

TickPlan planTick(ConsoleState& state, const std::function<bool(int clock)>& isActive, bool late) {
    // Every tick counts, a late one too: the firmware transfer times its wait for an
    // acknowledgement by it.
    if (state.ReplyWaitTicks > 0)
        --state.ReplyWaitTicks;
    const auto servicePoll = [&state]() -> TickPlan {
        const int clock = state.ServicePoll.clock;
        // Cleared as it is taken, so each request sends exactly one poll; the clock number is read
        // before the clearing.
        state.ServicePoll.clock = 0;
        return {TickPlan::ServicePoll, clock};
    };
    // While paused, a late tick still only counts down, and a waiting service poll keeps its
    // request for a later tick.
    if (state.PollingEnabled != 1)
        return late || state.ServicePoll.clock == 0 ? TickPlan{TickPlan::Nothing, 0} : servicePoll();
    if (late)
        return {TickPlan::Late, 0};

    // Every tick that is enabled and not late counts: with BroadcastTicks 10, the 10th, 20th and
    // 30th such ticks broadcast, and a waiting command then goes a tick later.
    if (++state.TickCount == BroadcastTicks) {
        state.TickCount = 0;
        return {TickPlan::Broadcast, 0};
    }
    // Only checked, not cleared, so the command is offered again each tick until its sender clears
    // it.
    if (state.PendingCommand != NoCommand)
        return {TickPlan::Command, 0};
    if (state.ServicePoll.clock != 0)
        return servicePoll();

    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        if (state.CheckPollRequest[clock] == 0)
            continue;
        // The request is cleared before the active test, so a request for an active clock is
        // dropped and the loop goes on to the next requested clock in the same tick.
        state.CheckPollRequest[clock] = 0;
        if (!isActive(clock))
            return {TickPlan::CheckPoll, clock};
    }

    for (int clock = state.PollSlot + 1; clock <= bus::ClockCount; ++clock) {
        // PollSlot is stored before the active test, so skipped clocks are passed over; after the
        // last clock it returns to 0. Example: PollSlot 3, clock 4 inactive, clock 5 active gives
        // PollSlot 5 and a poll of clock 5.
        state.PollSlot = static_cast<quint8>(clock == bus::ClockCount ? 0 : clock);
        if (isActive(clock))
            return {TickPlan::Poll, clock};
    }
    // The loop ended on the last clock, which left PollSlot at 0, so the next tick starts again
    // from clock 1.
    return {TickPlan::EmptyRotation, 0};
}

namespace {

// The payload of the command waiting; nothing when none is.
std::optional<QByteArray> commandPayload(PendingCommandValue command, const StopwatchInputs& stopwatch) {
    switch (command) {
    case NoCommand:
        return std::nullopt;
    case StartCommand:
        return bus::StopwatchStart();
    case StopCommand:
        return bus::StopwatchStop();
    case SetCommand:
        return bus::StopwatchSet(stopwatch.minutes, stopwatch.seconds);
    }
    return std::nullopt;
}

} // namespace

TickFrame decideTick(ConsoleState& state, const TickInputs& inputs) {
    TickFrame tick;
    tick.plan = planTick(
        state, [&inputs](int clock) { return inputs.panels[clock].active; }, inputs.late);
    switch (tick.plan.what) {
    case TickPlan::Nothing:
    case TickPlan::EmptyRotation:
    case TickPlan::Late:
        break;
    case TickPlan::Broadcast:
        tick.frame = bus::TimeBroadcastFrame(inputs.timeOfDay);
        break;
    case TickPlan::Command:
        if (const auto payload = commandPayload(state.PendingCommand, inputs.stopwatch)) {
            tick.address = static_cast<quint8>(inputs.stopwatch.target);
            tick.payload = *payload;
        } else {
            tick.plan.what = TickPlan::Nothing; // planTick plans a command only while one waits
        }
        break;
    case TickPlan::Poll:
    case TickPlan::CheckPoll:
    case TickPlan::ServicePoll: {
        const int clock = tick.plan.clock;
        const PanelSettings& panel = inputs.panels[clock];
        bus::ClockSettings settings{panel.countDown, panel.brightness, panel.displayOff, false};
        // A service poll may override only the display: PanelDisplay keeps the panel's choice,
        // DisplayOff turns it off, and any other value turns it on.
        if (tick.plan.what == TickPlan::ServicePoll &&
            state.ServicePoll.display != ConsoleState::PanelDisplay)
            settings.displayOff = state.ServicePoll.display == ConsoleState::DisplayOff;
        // A check poll or service poll leaves DblClickRequest set, so the one-shot goes with the
        // clock's next rotation poll.
        if (tick.plan.what == TickPlan::Poll && state.DblClickRequest[clock] == 1) {
            state.DblClickRequest[clock] = 0;
            settings.oneShot = true;
        }
        tick.address = static_cast<quint8>(clock);
        tick.payload = bus::SettingsPoll(bus::SettingsByte(settings));
        break;
    }
    }
    return tick;
}
