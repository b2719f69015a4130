// The main window's side of the polling loop: the 100 ms tick and the clocks' status replies.
#include "console/czasomir.h"

#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/stopwatchpanel.h"
#include "link/linkquality.h"
#include "link/pollscheduler.h"
#include "link/timing.h"

#include <QCoreApplication>
#include <QTime>

TickInputs TForm1::tickInputs() const {
    TickInputs inputs;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        inputs.panels[clock] = panels_[clock]->settings();
    inputs.stopwatch = {Panel1->target(), Panel1->minutesText(), Panel1->secondsText()};
    inputs.timeOfDay = QTime::currentTime();
    return inputs;
}

void TForm1::TimerTimer() {
    // Re-enters the event loop: the handlers of events already waiting run first, nested in this
    // tick, so that a reply that has come is shown and a command or one-shot request the operator
    // has just made goes out with this tick rather than the next.
    QCoreApplication::processEvents();
    // A command given while the console waits for its port would be stale when the port is back.
    if (waitingForPort_)
        dropStaleCommand();
    TickInputs inputs = tickInputs();
    judgeAlertsAtTick(inputs);
    // Ticks that piled up while the window thread was held up (a stall, a modal box closed just
    // after a tick) come right behind each other, nested in this pass or after it; only the first
    // sends. A tick slightly early waits for the rest of the spacing as the bus writes its frame.
    inputs.late = bus_.nanosUntilFrameAllowed() > qint64(LongestTickWaitMs) * 1'000'000;
    const TickFrame tick = decideTick(state_, inputs);
    switch (tick.plan.what) {
    case TickPlan::Nothing:
    case TickPlan::Late:
        return;
    case TickPlan::Broadcast:
        bus_.writeFrame(tick.frame);
        // Re-enters the event loop: no clock answers the broadcast, and the events that came
        // while it was written are handled before the tick ends.
        QCoreApplication::processEvents();
        return;
    case TickPlan::Command:
        SendToClock(tick.address, tick.payload);
        showCommandSent(state_.PendingCommand, inputs.stopwatch);
        // Cleared only once sent: a command that failed is tried again on the next tick.
        state_.PendingCommand = NoCommand;
        return;
    case TickPlan::Poll:
    case TickPlan::CheckPoll:
    case TickPlan::ServicePoll:
        SendToClock(tick.address, tick.payload);
        return;
    case TickPlan::EmptyRotation:
        // Re-enters the event loop: the tick sends nothing and lets waiting events run instead.
        QCoreApplication::processEvents();
        return;
    }
}

void TForm1::ShowClockStatus(quint8 addressByte, const QByteArray& payload) {
    // A sender that is no clock's own address, or a frame too short to be a status reply, is
    // dropped like a frame that failed its checksum.
    const auto status = bus::decodeStatus(addressByte, payload);
    if (!status)
        return;
    ClockPanel* panel = panels_[status->clock];
    panel->showStatus(*status);
    countReplyAccepted(state_, status->clock);
    panel->showLinkQuality();
    if (preferences_.alertsOn)
        showAlertChanges(alerts_.replyAccepted(*status));
}
