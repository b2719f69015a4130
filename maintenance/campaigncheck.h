#pragma once

#include "maintenance/firmwarecampaign.h"

class ProbeRunner;

// The firmware campaign's look at a clock through the service probe (clockprobe.h): settings polls
// to it through the console's ticks, waited for on the window thread with events running.
// - Before: one poll, judged whole (its time for replies included, so a second clock answering
//   on the address shows): answered when one valid reply came from the clock, with its supply;
//   otherwise the probe's verdict in the operator's words.
// - After: polls until the first valid reply from the clock, which is all "it came back" needs;
//   the probe ends there.
// A probe that did not complete (the console disconnected, no tick) answered nothing.
ClockLook checkClock(ProbeRunner& runner, int clock, LookPurpose purpose);
