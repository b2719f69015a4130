// The main window's side of the polling loop: the 100 ms tick and the clocks' status replies.
#include "console/czasomir.h"

#include "bus/messages.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/stopwatchpanel.h"
#include "link/pollscheduler.h"

#include <QCoreApplication>
#include <QTime>

void TForm1::TimerTimer() {
    QCoreApplication::processEvents();
    const TickPlan plan = planTick(state_, [this](int clock) { return panels_[clock]->settings().active; });
    switch (plan.what) {
    case TickPlan::Nothing:
        return;
    case TickPlan::Broadcast:
        bus_.writeFrame(bus::TimeBroadcastFrame(QTime::currentTime()));
        QCoreApplication::processEvents();
        return;
    case TickPlan::Command: {
        const int target = Panel1->target();
        QByteArray payload;
        switch (state_.PendingCommand) {
        case StartCommand:
            payload = bus::StopwatchStart();
            break;
        case StopCommand:
            payload = bus::StopwatchStop();
            break;
        default:
            payload = bus::StopwatchSet(Panel1->minutesText(), Panel1->secondsText());
            break;
        }
        SendToClock(static_cast<quint8>(target), payload);
        // Cleared only once sent: a command that failed is tried again on the next tick.
        state_.PendingCommand = NoCommand;
        return;
    }
    case TickPlan::Poll: {
        const int clock = plan.clock;
        const PanelSettings panel = panels_[clock]->settings();
        bus::ClockSettings settings{panel.countDown, panel.brightness, panel.displayOff, false};
        if (state_.DblClickRequest[clock] == 1) {
            state_.DblClickRequest[clock] = 0;
            settings.oneShot = true;
        }
        SendToClock(static_cast<quint8>(clock), bus::SettingsPoll(bus::SettingsByte(settings)));
        return;
    }
    case TickPlan::EmptyRotation:
        QCoreApplication::processEvents();
        return;
    }
}

void TForm1::ShowClockStatus(quint8 addressByte, const QByteArray& payload) {
    // A sender outside 1..4, or a frame too short to be a status reply, is dropped like a frame
    // that failed its checksum.
    const auto status = bus::decodeStatus(addressByte, payload);
    if (!status)
        return;
    ClockPanel* panel = panels_[status->clock];
    panel->showStatus(*status);
    state_.ReplySeen[status->clock] = 1;
    if (panel->gauge() < 100)
        panel->setGauge(panel->gauge() + 1);
}
