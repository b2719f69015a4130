#pragma once

#include "link/consolestate.h"

// The link quality of each clock, 0..BestLinkQuality: replies counted against frames. It rises by
// one with each status reply accepted from the clock, and falls by one with each frame sent to the
// clock while the frame before it to that clock went unanswered (ReplySeen). A late reply, accepted
// after the next frame to its clock went out, still raises it and answers that next frame; the
// frame before has already counted as a miss. Frames to all clocks or to the loading clock and the
// time broadcast take no part. The clock panel's gauge shows it.
constexpr int BestLinkQuality = 100;

// A frame to clock n goes out: it settles the wait begun by the previous frame to n (unanswered:
// the count falls by one, not below 0) and begins a new wait.
void countFrameSent(ConsoleState& state, int clock);
// A status reply from clock n was accepted, whether or not a frame went to it.
void countReplyAccepted(ConsoleState& state, int clock);
// Clock n's panel shows its details: its count starts again from 0.
void restartLinkQuality(ConsoleState& state, int clock);
