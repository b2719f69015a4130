#include "maintenance/windowtransferhooks.h"

#include "shell/eventwait.h"

#include <QCoreApplication>

namespace {
// Handles what has already arrived: the port's receive event is posted when the port has read the
// bytes, so it is delivered here too rather than on some later pass.
void handleWaitingEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
} // namespace

FirmwareTransfer::Hooks windowTransferHooks(ConsoleState& state, SendToClockFunction send,
                                            std::function<void(int percent)> showProgress,
                                            std::function<bool()> consoleConnected) {
    // The receive event stamps LastRxTime; a tick counts ReplyWaitTicks down.
    auto waitForAnswerOrTick = [&state = state, consoleConnected] {
        const qint64 receivedBefore = state.LastRxTime;
        const quint16 ticksBefore = state.ReplyWaitTicks;
        waitForEvents([&] {
            return state.LastRxTime != receivedBefore || state.ReplyWaitTicks != ticksBefore ||
                   (consoleConnected && !consoleConnected());
        });
    };
    return {std::move(send),         handleWaitingEvents, waitForAnswerOrTick,
            std::move(showProgress), consoleConnected,    monotonicNanos};
}
