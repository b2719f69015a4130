/*
 * Steps each clock's count in ConsoleState between 0 and BestLinkQuality as frames go out and
 * replies come in.
 */
#include "link/linkquality.h"

void countFrameSent(ConsoleState& state, int clock) {
    // ReplySeen still 0 means the previous frame went unanswered.
    if (state.ReplySeen[clock] == 0 && state.LinkQuality[clock] > 0)
        --state.LinkQuality[clock];
    state.ReplySeen[clock] = 0;
}

void countReplyAccepted(ConsoleState& state, int clock) {
    state.ReplySeen[clock] = 1;
    if (state.LinkQuality[clock] < BestLinkQuality)
        ++state.LinkQuality[clock];
}

void restartLinkQuality(ConsoleState& state, int clock) {
    state.LinkQuality[clock] = 0;
}
