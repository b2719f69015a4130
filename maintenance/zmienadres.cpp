#include "maintenance/zmienadres.h"

#include "bus/messages.h"
#include "shell/centred.h"
#include "shell/prompts.h"
#include "shell/returnpress.h"
#include "shell/uistyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
QComboBox* addressList(QWidget* parent, const QString& name, int selected) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    list->setCurrentIndex(selected);
    return list;
}
} // namespace

std::optional<quint8> addressIn(const QComboBox& list) {
    const int entry = list.findText(list.currentText().trimmed(), Qt::MatchExactly);
    if (entry < 0)
        return std::nullopt;
    return static_cast<quint8>(entry + 1);
}

TFAdresy::TFAdresy(ConsoleState& state, SendToClockFunction send, QWidget* parent,
                   std::function<bool()> consoleConnected)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      state_(state), send_(std::move(send)), pause_(state, std::move(consoleConnected)) {
    setObjectName(QStringLiteral("TFAdresy"));
    setWindowTitle(QStringLiteral("FAdresy"));
    setFont(uiFont(8));
    setFixedSize(144, 128);

    Button1 = new QPushButton(QStringLiteral("Zmień adres"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 88, 129, 25);
    pressOnReturn(Button1);
    connect(Button1, &QPushButton::clicked, this, &TFAdresy::Button1Click);

    Label1 = new QLabel(QStringLiteral("Aktualny adres"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 16, 70, 13);
    fitted(Label1);
    TerazAdres = addressList(this, QStringLiteral("TerazAdres"), 0);
    TerazAdres->setGeometry(96, 16, 41, 21);

    Label2 = new QLabel(QStringLiteral("Nowy adres"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 56, 56, 13);
    fitted(Label2);
    NowyAdres = addressList(this, QStringLiteral("NowyAdres"), 1);
    NowyAdres->setGeometry(96, 48, 41, 21);

    setTabOrder(Button1, TerazAdres);
    setTabOrder(TerazAdres, NowyAdres);
    Button1->setFocus();

    FormCreate();
}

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
    const auto current = addressIn(*TerazAdres);
    const auto next = addressIn(*NowyAdres);
    // A typed text that is no clock address would otherwise reach every clock (address 0).
    if (!current || !next) {
        showError(QStringLiteral("Adres musi być liczbą od 1 do 4"), this);
        return;
    }
    send_(*current, bus::AddressChange(*next));
    accept();
}
