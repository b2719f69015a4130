#pragma once

#include "console/consolepreferences.h"
#include "link/adapteridentity.h"
#include "link/clockalerts.h"
#include "link/clockbus.h"
#include "link/consolestate.h"
#include "link/devicetable.h"
#include "link/pollscheduler.h"
#include "link/portwatch.h"
#include "link/serialport.h"
#include "settings/filebuffer.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

class BusMonitorWindow;
class ClockCheckWindow;
class ServiceWindow;
class ClockPanel;
class EventLogWindow;
class FirmwareCampaignPanel;
class GlobalHotKeys;
class KeyboardControl;
class QAbstractButton;
class QLabel;
class PreferencesWindow;
class QAction;
class QGroupBox;
class QMenu;
class StopwatchPanel;
class TFAdresy;
class TFUstawienia;
class TFormJakieCOM;

namespace Ui {
class ConnectionGroup;
}

// The main window: the connection group, the clocks group with its stopwatch panel and four
// clock panels, the menu, the 100 ms poll timer, the serial port and the failure handler.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window is its creation step: it installs the failure handler, lists the ports
    // and applies the settings file. `devices` is the PC's serial device table (a test gives its own).
    explicit TForm1(std::unique_ptr<SerialDeviceTable> devices = systemDeviceTable(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The port list window, created hidden at start-up (or when first needed).
    TFormJakieCOM* portListWindow();
    // A fresh address window over this window's line and state, as the menu opens it.
    std::unique_ptr<TFAdresy> addressWindow();
    // A fresh firmware window over this window's line, file buffer and state, as the menu opens it.
    std::unique_ptr<TFUstawienia> firmwareWindow();
    // The firmware campaign's panel (firmware for several clocks), for the service window's tab:
    // it sends through SendToClock, checks the clocks with the service probe, and keeps its supply
    // threshold in the preferences. `otherWorkRunning`: the window it stands in has work on the
    // line, and the campaign may not start meanwhile.
    std::unique_ptr<FirmwareCampaignPanel> firmwareCampaignPanel(QWidget* parent = nullptr,
                                                                 std::function<bool()> otherWorkRunning = {});
    // A fresh service window ("Serwis") over this window's line and state, as the menu opens it,
    // with the firmware campaign as its tab "Firmware".
    std::unique_ptr<ServiceWindow> serviceWindow();
    // The bus monitor window, made when first needed: from then on it captures the bus's traffic.
    BusMonitorWindow* busMonitor();
    // The event log's window ("Zdarzenia"), made when first needed.
    EventLogWindow* eventLogWindow();
    // A fresh "Preferencje" window, as the menu opens it.
    std::unique_ptr<PreferencesWindow> preferencesWindow();
    // The clocks' alerts as judged now; the options of "Preferencje" in force.
    const ClockAlerts& alerts() const { return alerts_; }
    const ConsolePreferences& preferences() const { return preferences_; }
    // Puts `chosen` in force: the alerts' limits, whether they are judged, the sound.
    void applyPreferences(const ConsolePreferences& chosen);
    // Sets off the operator's action `action` (console/keyactions.h) as `key` asks: presses its
    // control as a click does, and shows the control pressed for a moment; an action whose control
    // is disabled or hidden (all of them while disconnected) does nothing.
    void triggerKeyAction(const QString& action, QKeyCombination key);
    // The status of the last stopwatch command, in the menu bar's corner: taken from which key,
    // sent at which time.
    QString lastCommandStatus() const;
    // The keys of the stopwatch commands taken from the whole desktop while "Klawisze
    // START/STOP/USTAW/ZERUJ działają także, gdy aktywny jest inny program" is on
    // (czasomir_keys.cpp): each press sets off its action as the key in this window does. Those
    // that could not be taken, in the operator's words (hotKeyRefusalText); they still act in
    // this window.
    GlobalHotKeys& globalHotKeys() { return *hotKeys_; }
    QStringList hotKeyRefusals() const { return hotKeyRefusals_; }
    // The pre-event check's window ("Sprawdź zegary"), made when first needed.
    ClockCheckWindow* clockCheckWindow();

    // The connection state the indicator shows. A lost line disconnects the console even when its
    // port could be opened again: only START connects it again. With "Łącz ponownie po utracie
    // połączenia" on, a lost line leaves a connected console waiting for its port instead
    // ("CZEKAM NA PORT"): not connected, nothing sent, its adapter looked for about once a second
    // and opened again when back (czasomir_reconnect.cpp); STOP ends the wait.
    bool isConnected() const { return connected_; }
    bool isWaitingForPort() const { return waitingForPort_; }
    // The adapter the console last connected through, as kept in the preferences file.
    const RememberedAdapter& rememberedAdapter() const { return adapter_; }
    PortWatch& portWatch() { return *portWatch_; }
    // The failure handler: reports a failure let out of a handler or a tick.
    void HandleException(const std::exception& failure);
    // Lists the PC's serial ports again into the port list and selects the first.
    void RefreshPortList();

    // The bus: a frame to a clock (the maintenance windows send through it too), and the 100 ms
    // tick, which sends at most one frame.
    void SendToClock(quint8 address, const QByteArray& payload);
    void TimerTimer();

    ClockPanel* clockPanel(int clock) const { return panels_.at(clock); }
    StopwatchPanel* stopwatchPanel() const { return Panel1; }

    // Writes the settings file from the window ("Zapisz ustawienia").
    void SaveSettings();

    ConsoleState& state() { return state_; }
    ClockBus& bus() { return bus_; }
    SerialPort& comPort() { return ComPort; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // What the window's own controls, menu and port set off.
    void Button_polaczClick(); // START, and auto-connect at first show
    void Button2Click();       // STOP
    void Button6Click();       // "COM?"
    void ComComboChange();
    void ComComboExit();
    void FormJakieCOMButton1Click(); // "Odświerz" in the port list window
    void VaCommRxChar(int count);
    void Zmianaadresu1Click();
    void Aktualizacja1Click();
    void Zapiszustawienia1Click();
    void Pomoc2Click();
    void busMonitorActionTriggered();
    void checkClocksActionTriggered(); // "Opcje" → "Sprawdź zegary"
    void serviceActionTriggered();     // "Opcje" → "Serwis"
    void preferencesActionTriggered(); // "Opcje" → "Preferencje"
    void eventLogActionTriggered();    // "Zdarzenia"

private:
    void Disconnect();
    // Polling off, "ROZŁĄCZONY", the port list free, the clocks group and "Opcje" away.
    void showDisconnectedLook();
    void ShowClockStatus(quint8 addressByte, const QByteArray& payload);
    void ShowClockDetails(int clock);
    void HideClockDetails(int clock);
    void LoadSettings();
    void buildConnectionGroup(QWidget* client);
    void buildClocksGroup(QWidget* client);
    void buildMenu();
    void buildKeys();
    // What the tick reads from the panels and the clock, for decideTick.
    TickInputs tickInputs() const;
    enum class LineState { Disconnected, Connected, WaitingForPort };
    void setIndicator(LineState state);
    void fitToContent();
    void onLineLost(const QString& message);
    // The alerts: what the tick, a frame sent and a reply tell the judge, and what it decides shown
    // on the panels, in the menu bar and in the event log (czasomir_alerts.cpp).
    void judgeAlertsAtTick(const TickInputs& inputs);
    void showAlertChanges(const AlertChanges& changes);
    // Reads the preferences file at start-up; damage goes to the event log, never to a box.
    void loadPreferences();
    // The keys (czasomir_keys.cpp): a control shown pressed for a moment; a command sent.
    void flash(QAbstractButton* button);
    void showCommandSent(PendingCommandValue command, const StopwatchInputs& stopwatch);
    // Takes the stopwatch commands' keys from the whole desktop as the preferences in force ask
    // (or lets them go), tells the keyboard which keys are taken so, logs what was refused.
    void applyHotKeys();
    void releaseHotKeys();
    // The reconnect and the adapter found by identity (czasomir_reconnect.cpp).
    // A lost line with the reconnect on: waits for the port instead of disconnecting.
    void waitForPort(const QString& message);
    // The watch found the adapter under `portName`: opens it and resumes polling.
    void portFound(const QString& portName);
    // The wait ends (reconnected, STOP, closing): the watch stops.
    void endPortWait();
    // A stopwatch command given while the console waits is dropped; the operator is told once.
    void dropStaleCommand();
    // Notes the adapter of the port just connected, with its identity, in the preferences file.
    void rememberConnectedAdapter();
    // At start and at START: selects the remembered adapter where it now is under another name.
    void selectMovedAdapter();

    // Controls, by their names: the connection group as connectiongroup.ui places it, the clocks
    // group, the menu.
    std::unique_ptr<Ui::ConnectionGroup> ui;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupZegary = nullptr;
    StopwatchPanel* Panel1 = nullptr;
    QMenu* Opcje1 = nullptr;
    QAction* Zmianaadresu1 = nullptr;
    QAction* Aktualizacja1 = nullptr;
    QAction* Zapiszustawienia1 = nullptr;
    QAction* Pomoc2 = nullptr;
    QAction* busMonitorAction = nullptr;
    QAction* checkClocksAction = nullptr; // "Sprawdź zegary"
    QAction* serviceAction = nullptr;     // "Serwis"
    QAction* preferencesAction = nullptr; // "Preferencje" in "Opcje"
    QAction* eventLogAction = nullptr;    // "Zdarzenia" or "Zdarzenia (n)"
    // The 100 ms poll timer, a named child of the window.
    QTimer Timer{this};

    ConsoleState state_;
    FileBuffer fileBuffer_;
    SerialPort ComPort;
    ClockBus bus_;
    std::unique_ptr<SerialDeviceTable> devices_;
    std::unique_ptr<PortWatch> portWatch_; // after devices_: gone before the table it reads
    RememberedAdapter adapter_;
    bool waitingForPort_ = false;
    bool droppedCommandTold_ = false; // in this wait
    bool choiceFromSettings_ = false; // the port chosen is the settings file's, not the operator's
    QElapsedTimer outage_;
    PerClock<ClockPanel*> panels_{};
    TFormJakieCOM* portList_ = nullptr;
    QWidget* client_ = nullptr;
    bool shownOnce_ = false;
    bool connected_ = false;
    QStringList reportsOnScreen_;
    std::unique_ptr<BusMonitorWindow> busMonitor_; // after bus_: gone before the bus that feeds it
    ConsolePreferences preferences_;
    ClockAlerts alerts_;
    std::unique_ptr<EventLogWindow> eventLogWindow_;
    KeyboardControl* keyboard_ = nullptr; // a child of the window
    QLabel* lastCommandLabel = nullptr;   // in the menu bar's corner
    QString pendingKey_;                  // the key that set off the command not yet sent
    QString keyClicking_;                 // the key whose action is clicking a control now
    std::unique_ptr<GlobalHotKeys> hotKeys_;
    QStringList hotKeyRefusals_;

    // After bus_: gone before the bus it listens to.
    std::unique_ptr<ClockCheckWindow> clockCheck_;
};
