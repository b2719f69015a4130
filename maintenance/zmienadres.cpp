#include "maintenance/zmienadres.h"

#include "bus/clocks.h"
#include "bus/messages.h"
#include "shell/prompts.h"
#include "shell/returnpress.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_zmienadres.h"

#include <QComboBox>

std::optional<quint8> addressIn(const QComboBox& list) {
    static_assert(bus::ClockCount == 4, "the form lists the addresses 1..4 in TerazAdres and NowyAdres");
    const int entry = list.findText(list.currentText().trimmed(), Qt::MatchExactly);
    if (entry < 0)
        return std::nullopt;
    return static_cast<quint8>(entry + 1);
}

TFAdresy::TFAdresy(ConsoleState& state, SendToClockFunction send, QWidget* parent,
                   std::function<bool()> consoleConnected)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFAdresy>()), send_(std::move(send)),
      pause_(state, std::move(consoleConnected)) {
    // The font's family is chosen at run time, so the window takes it here rather than from the
    // form, before the form makes the controls in it; the captions then take the room they need.
    setFont(uiFont(8));
    ui->setupUi(this);
    fitted(ui->Label1);
    fitted(ui->Label2);
    pressOnReturn(ui->Button1);
    connect(ui->Button1, &QPushButton::clicked, this, &TFAdresy::Button1Click);
    ui->Button1->setFocus();

    FormCreate();
}

TFAdresy::~TFAdresy() = default;

void TFAdresy::FormCreate() {
    pause_.begin();
}

void TFAdresy::FormClose() {
    pause_.end();
}

void TFAdresy::showEvent(QShowEvent* event) {
    centreOnOwner(this);
    QDialog::showEvent(event);
}

void TFAdresy::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFAdresy::Button1Click() {
    if (!pause_.maySend(this))
        return;
    const auto current = addressIn(*ui->TerazAdres);
    const auto next = addressIn(*ui->NowyAdres);
    // A typed text that is no clock address would otherwise reach every clock (address 0).
    if (!current || !next) {
        showError(QStringLiteral("Adres musi być liczbą od 1 do %1").arg(bus::ClockCount), this);
        return;
    }
    send_(*current, bus::AddressChange(*next));
    accept();
}
