#pragma once

#include "maintenance/firmwarecampaign.h"

class ProbeRunner;

// The firmware campaign's look at a clock: CheckPolls settings polls to it through the console's
// ticks (the service probe, clockprobe.h), waited for on the window thread with events running.
// Answered: every poll answered by one valid reply from it; otherwise the probe's verdict in the
// operator's words. A probe that did not complete (the console disconnected) answered nothing.
inline constexpr int CheckPolls = 2;
ClockLook checkClock(ProbeRunner& runner, int clock);
