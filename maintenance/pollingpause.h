#pragma once

#include "link/consolestate.h"

#include <functional>

class QWidget;

// Polling pauses while a maintenance window is open, so that its exchange is the only traffic on
// the bus, and resumes when the window closes, but only for a console that is still connected.
// A line lost while the window was open has disconnected the console, and a disconnected console
// neither polls nor sends: its port may be back by then (an adapter plugged in again), and a send
// would reopen it behind the console's red "ROZŁĄCZONY". The operator reconnects with START.
class PollingPause {
public:
    // `consoleConnected` tells whether the console is still connected (the main window's
    // connection state, not whether its port is open right now); none given: it always is.
    PollingPause(ConsoleState& state, std::function<bool()> consoleConnected)
        : state_(state), consoleConnected_(std::move(consoleConnected)) {}

    void begin() { state_.PollingEnabled = 0; }
    void end() { state_.PollingEnabled = consoleConnected() ? 1 : 0; }

    bool consoleConnected() const { return !consoleConnected_ || consoleConnected_(); }
    // Whether the window may send now: only while the console is connected. Otherwise the
    // operator is told, in a box over `boxParent`, that nothing was sent and how to reconnect.
    bool maySend(QWidget* boxParent) const;

private:
    ConsoleState& state_;
    std::function<bool()> consoleConnected_;
};
