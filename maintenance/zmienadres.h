#pragma once

#include "link/consolestate.h"
#include "maintenance/pollingpause.h"
#include "maintenance/sendtoclock.h"

#include <QDialog>
#include <memory>
#include <optional>

class QComboBox;

namespace Ui {
class TFAdresy;
}

// The address window: gives the clock at the current address a new bus address, 1 to 4. One
// AddressChange goes out and no answer is awaited. Polling is paused while the window exists.
class TFAdresy : public QDialog {
    Q_OBJECT
public:
    // `consoleConnected` tells whether the console is still connected (see PollingPause): once it
    // is not, "Zmień adres" sends nothing.
    TFAdresy(ConsoleState& state, SendToClockFunction send, QWidget* parent = nullptr,
             std::function<bool()> consoleConnected = {});
    ~TFAdresy() override;

    // "Zmień adres": sends the change and closes the window.
    void Button1Click();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormClose();

    std::unique_ptr<Ui::TFAdresy> ui; // the controls, as zmienadres.ui places them
    SendToClockFunction send_;
    PollingPause pause_;
};

// The clock address a list stands for: its text, chosen or typed, must be one of its entries
// "1".."4". Anything else (address 0, all clocks, included) stands for none.
std::optional<quint8> addressIn(const QComboBox& list);
