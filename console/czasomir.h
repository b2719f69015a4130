#pragma once

#include "link/clockbus.h"
#include "link/consolestate.h"
#include "link/devicetable.h"
#include "link/pollscheduler.h"
#include "link/serialport.h"
#include "settings/filebuffer.h"

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

class ClockPanel;
class QAction;
class QComboBox;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class StopwatchPanel;
class TFAdresy;
class TFUstawienia;
class TFormJakieCOM;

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

    // Connection.
    void Button_polaczClick(); // START, and auto-connect at first show
    void Button2Click();       // STOP
    void Disconnect();
    // The connection state the indicator shows. A lost line disconnects the console even when its
    // port could be opened again: only START connects it again.
    bool isConnected() const { return connected_; }
    void HandleException(const std::exception& failure);

    // Port discovery.
    void RefreshPortList();
    void ComComboChange();
    void ComComboExit();
    void Button6Click();             // "COM?"
    void FormJakieCOMButton1Click(); // "Odświerz" in the port list window

    // The bus.
    void SendToClock(quint8 address, const QByteArray& payload);
    void VaCommRxChar(int count);
    void ShowClockStatus(quint8 addressByte, const QByteArray& payload);
    void TimerTimer();

    // Clock panels.
    void ShowClockDetails(int clock);
    void HideClockDetails(int clock);
    ClockPanel* clockPanel(int clock) const { return panels_.at(clock); }
    StopwatchPanel* stopwatchPanel() const { return Panel1; }

    // Settings file.
    void LoadSettings();
    void SaveSettings();
    FileBuffer& fileBuffer() { return fileBuffer_; }

    // Menu.
    void Zmianaadresu1Click();
    // A fresh address window over this window's line and state, as the menu opens it.
    std::unique_ptr<TFAdresy> addressWindow();
    void Aktualizacja1Click();
    // A fresh firmware window over this window's line, file buffer and state, as the menu opens it.
    std::unique_ptr<TFUstawienia> firmwareWindow();
    void Zapiszustawienia1Click();
    void Pomoc2Click();

    ConsoleState& state() { return state_; }
    ClockBus& bus() { return bus_; }
    SerialPort& comPort() { return ComPort; }

    // Controls, by their names.
    QGroupBox* GroupBox1;
    QPushButton* Button6;
    QComboBox* ComCombo;
    QLineEdit* Edit_status;
    QCheckBox* BoxAuto;
    QPushButton* Button_polacz;
    QPushButton* Button2;
    QGroupBox* GroupZegary;
    StopwatchPanel* Panel1;
    QMenu* Opcje1;
    QAction* Zmianaadresu1;
    QAction* Aktualizacja1;
    QAction* Zapiszustawienia1;
    QAction* Pomoc2;
    QTimer Timer;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildConnectionGroup(QWidget* client);
    void buildClocksGroup(QWidget* client);
    void buildMenu();
    // What the tick reads from the panels and the clock, for decideTick.
    TickInputs tickInputs() const;
    void setIndicator(bool connected);
    void fitToContent();
    void onLineLost(const QString& message);

    ConsoleState state_;
    FileBuffer fileBuffer_;
    SerialPort ComPort;
    ClockBus bus_;
    std::unique_ptr<SerialDeviceTable> devices_;
    PerClock<ClockPanel*> panels_{};
    TFormJakieCOM* portList_ = nullptr;
    QWidget* client_ = nullptr;
    bool shownOnce_ = false;
    bool connected_ = false;
    QStringList reportsOnScreen_;
};
