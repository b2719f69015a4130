// The main window's menu: the maintenance windows (the service window among them), the help
// window, the bus monitor and the pre-event check.
#include "console/czasomir.h"

#include "console/clockcheckwindow.h"
#include "console/clockpanel.h"
#include "console/consolepreferences.h"
#include "console/pomoc.h"
#include "maintenance/campaigncheck.h"
#include "maintenance/clockprobe.h"
#include "maintenance/firmwarecampaignpanel.h"
#include "maintenance/servicewindow.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "monitor/busmonitorwindow.h"
#include "shell/preferences.h"
#include "shell/windowplace.h"

// Each maintenance window is made afresh for every opening and destroyed once it has closed. Each
// window, the help window too, is modal: its own event loop runs until it closes, so ticks and
// receive events go on nested in the menu's handler. A maintenance window pauses polling while it
// is open, so the ticks then send nothing and its own exchange is the only traffic on the bus.

std::unique_ptr<TFAdresy> TForm1::addressWindow() {
    return std::make_unique<TFAdresy>(
        state_, [this](quint8 address, const QByteArray& payload) { SendToClock(address, payload); }, this,
        [this] { return isConnected(); });
}

void TForm1::Zmianaadresu1Click() {
    addressWindow()->exec();
}

std::unique_ptr<TFUstawienia> TForm1::firmwareWindow() {
    return std::make_unique<TFUstawienia>(
        state_, [this](quint8 address, const QByteArray& payload) { SendToClock(address, payload); },
        fileBuffer_, this, [this] { return isConnected(); });
}

std::unique_ptr<FirmwareCampaignPanel> TForm1::firmwareCampaignPanel(QWidget* parent,
                                                                     std::function<bool()> otherWorkRunning) {
    // The panel owns its probe through the check it is given.
    auto runner = std::make_shared<ProbeRunner>(bus_, state_, [this] { return isConnected(); });
    FirmwareCampaignPanel::Connections connections{
        [this](quint8 address, const QByteArray& payload) { SendToClock(address, payload); },
        [runner](int clock, LookPurpose purpose) { return checkClock(*runner, clock, purpose); },
        [this] { return isConnected(); },
        [](quint32 volts100) {
            // Kept without a word when the file cannot be saved: the panel shows what is in force.
            Preferences preferences;
            const QVariantMap values = firmwareMinVoltsValues(volts100);
            for (auto value = values.cbegin(); value != values.cend(); ++value)
                preferences.setValue(value.key(), value.value());
        },
        std::move(otherWorkRunning)};
    return std::make_unique<FirmwareCampaignPanel>(state_, fileBuffer_, std::move(connections),
                                                   readFirmwareMinVolts(Preferences()), parent);
}

void TForm1::Aktualizacja1Click() {
    firmwareWindow()->exec();
}

std::unique_ptr<ServiceWindow> TForm1::serviceWindow() {
    auto window = std::make_unique<ServiceWindow>(
        ServiceWindow::Console{
            bus_, state_,
            [this](quint8 address, const QByteArray& payload) { SendToClock(address, payload); },
            [this] { return isConnected(); }, [this](int clock) { return panels_[clock]->name(); }},
        this);
    // Tab "Firmware": firmware for several clocks. A scan, a blink or an address change of the
    // window and a campaign exclude each other.
    ServiceWindow* service = window.get();
    FirmwareCampaignPanel* panel =
        firmwareCampaignPanel(service, [service] { return service->isBusy(); }).release();
    service->addTaskTab(panel, QStringLiteral("Firmware"), [panel] { return panel->running(); });
    connect(panel, &FirmwareCampaignPanel::runningChanged, service, &ServiceWindow::taskBusyChanged);
    return window;
}

void TForm1::serviceActionTriggered() {
    serviceWindow()->exec();
}

void TForm1::Pomoc2Click() {
    ::Pomoc2Click(this);
}

// The bus monitor is modeless and made once: it stays beside the main window, connected or not,
// and once made it captures the bus's traffic until the program ends, shown or not. It is a window
// of its own, not owned by the main window, so the window system does not keep it above the main
// window: START and STOP stay within reach. The main window closes it as it closes.
BusMonitorWindow* TForm1::busMonitor() {
    if (!busMonitor_) {
        busMonitor_ = std::make_unique<BusMonitorWindow>();
        bus_.setObserver(&busMonitor_->capture());
    }
    return busMonitor_.get();
}

void TForm1::busMonitorActionTriggered() {
    // Beside the main window the first time; afterwards where the operator left it.
    showBeside(busMonitor(), this);
}

// The pre-event check's window is modeless and made once: polling goes on while it is open, and
// it polls through the ticks. The menu item is there only while connected, as the check needs
// the line.
ClockCheckWindow* TForm1::clockCheckWindow() {
    if (!clockCheck_) {
        const auto clocks = [this] {
            PerClock<ClockCheck::Clock> clocks;
            for (int clock = 1; clock <= bus::ClockCount; ++clock)
                clocks[clock] = {panels_[clock]->settings().active, panels_[clock]->name()};
            return clocks;
        };
        clockCheck_ = std::make_unique<ClockCheckWindow>(
            ClockCheckWindow::Console{bus_, state_, clocks, [this] { return isConnected(); }}, this);
    }
    return clockCheck_.get();
}

void TForm1::checkClocksActionTriggered() {
    ClockCheckWindow* window = clockCheckWindow();
    // Beside the main window the first time, so that the clock panels stay in view; afterwards
    // where the operator left it.
    showBeside(window, this);
    window->start();
}
