#pragma once

#include "bus/clocks.h"
#include "link/consolestate.h"
#include "maintenance/pollingpause.h"
#include "maintenance/sendtoclock.h"
#include "settings/filebuffer.h"

#include <QDialog>
#include <array>
#include <memory>

class QRadioButton;

namespace Ui {
class TFUstawienia;
}

// The firmware window: choose a clock and a firmware file, then send the file's image to the
// clock (see FirmwareTransfer). Polling is paused from the window's creation until it closes,
// so the transfer is the only traffic on the bus.
class TFUstawienia : public QDialog {
    Q_OBJECT
public:
    // `consoleConnected` tells whether the console is still connected (see PollingPause): "Start"
    // sends nothing once it is not, and a transfer ends when it stops being so.
    TFUstawienia(ConsoleState& state, SendToClockFunction send, FileBuffer& buffer, QWidget* parent = nullptr,
                 std::function<bool()> consoleConnected = {});
    ~TFUstawienia() override;

    // "Plik": choose a firmware file and read it into the file buffer.
    void Button1Click();
    // "Start": the transfer; the window closes itself when it has ended.
    void ButtonStartClick();
    bool transferring() const { return transferring_; }

    // Closing is refused while a transfer runs.
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    // LabelNazwaPliku: the chosen file's name, then its folder, in the label's room; the whole
    // path as its tooltip.
    void showChosenFile(const QString& path);
    int chosenClock() const;
    void setTransferring(bool running);

    std::unique_ptr<Ui::TFUstawienia> ui;                       // the controls, as ustawienia.ui places them
    std::array<QRadioButton*, bus::ClockCount> clockChoices_{}; // Radio1..Radio4, clock 1 first
    ConsoleState& state_;
    SendToClockFunction send_;
    PollingPause pause_;
    FileBuffer& buffer_;
    QString chosenPath_; // the firmware file chosen last, for the event log
    bool transferring_ = false;
};
