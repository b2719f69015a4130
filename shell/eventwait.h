#pragma once

#include <functional>

// Waits on the window thread, from inside a handler, for something an event brings (a clock's
// answer, the next tick): handles the events already posted, and unless `arrived()` then holds,
// sleeps until an event comes and handles it, as QCoreApplication::processEvents with
// QEventLoop::WaitForMoreEvents does; but it never goes to sleep once `arrived()` holds.
//
// processEvents(WaitForMoreEvents) alone can sleep past the awaited event. Qt's event dispatcher for
// Windows (and its plain one for Unix) first hands out the events posted so far and then sleeps
// until a Windows message (a wake-up) comes; it does not count the posted events it handed out. A
// posted event's wake-up message is taken by the pass that comes for it, and that pass hands out
// only the events posted before it began: the last event of a chain (the serial line's receive
// event, posted when the read's completion is noticed on a thread of Qt's pool) is handed out by
// the next wait, which then sleeps on. So does a wait whose wake-up message a handler processing
// events itself (the poll tick) took in the same pass. Then only the next message ends the wait:
// the next tick, 100 ms later. `arrived()` is asked when the dispatcher is about to sleep.
void waitForEvents(const std::function<bool()>& arrived);
