// The main window's menu: the maintenance windows, the help window and the bus monitor.
#include "console/czasomir.h"

#include "console/pomoc.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "monitor/busmonitorwindow.h"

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

void TForm1::Aktualizacja1Click() {
    firmwareWindow()->exec();
}

void TForm1::Pomoc2Click() {
    ::Pomoc2Click(this);
}

// The bus monitor is modeless and made once: it stays beside the main window, connected or not,
// and once made it captures the bus's traffic until the program ends, shown or not.
BusMonitorWindow* TForm1::busMonitor() {
    if (!busMonitor_) {
        busMonitor_ = std::make_unique<BusMonitorWindow>(this);
        bus_.setObserver(&busMonitor_->capture());
    }
    return busMonitor_.get();
}

void TForm1::busMonitorActionTriggered() {
    BusMonitorWindow* monitor = busMonitor();
    monitor->show();
    monitor->raise();
}
