#pragma once

#include "link/consolestate.h"

#include <functional>

// Polling pauses while a maintenance window is open, so that its exchange is the only traffic on
// the bus, and resumes when the window closes. A line lost while the window was open has
// disconnected the console, which then keeps polling off: polling a port that is gone would only
// report the same failure on every tick.
class PollingPause {
public:
    // `lineUp` tells whether the port still has its line; none given: the line is never lost.
    PollingPause(ConsoleState& state, std::function<bool()> lineUp)
        : state_(state), lineUp_(std::move(lineUp)) {}

    void begin() {
        state_.PollingEnabled = 0;
        lineUpAtBegin_ = lineUp_ && lineUp_();
    }
    void end() { state_.PollingEnabled = lineUpAtBegin_ && !lineUp_() ? 0 : 1; }

    bool lineUp() const { return !lineUp_ || lineUp_(); }

private:
    ConsoleState& state_;
    std::function<bool()> lineUp_;
    bool lineUpAtBegin_ = false;
};
