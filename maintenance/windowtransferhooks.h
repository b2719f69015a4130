#pragma once

#include "link/consolestate.h"
#include "maintenance/firmwaretransfer.h"
#include "maintenance/sendtoclock.h"

#include <functional>

// The firmware transfer's hooks on the window thread of the console: frames through `send`, the
// events handled in place, the wait for an acknowledgement until the receive event, a tick or the
// loss of the line (`consoleConnected` false) has been handled, and the console's monotonic clock.
FirmwareTransfer::Hooks windowTransferHooks(ConsoleState& state, SendToClockFunction send,
                                            std::function<void(int percent)> showProgress,
                                            std::function<bool()> consoleConnected);
