#include "link/jakiecomy.h"

#include "shell/centred.h"
#include "shell/returnpress.h"
#include "shell/uistyle.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TFormJakieCOM::TFormJakieCOM(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TFormJakieCOM"));
    setWindowTitle(QStringLiteral("Porty COM"));
    setFont(uiFont(8));
    setFixedSize(281, 202);

    Label1 = new QLabel(QStringLiteral("Dostępne porty COM w systemie"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    Label1->adjustSize();

    PortyCom = new QPlainTextEdit(this);
    PortyCom->setObjectName(QStringLiteral("PortyCom"));
    PortyCom->setGeometry(8, 24, 81, 137);

    DevCom = new QPlainTextEdit(this);
    DevCom->setObjectName(QStringLiteral("DevCom"));
    DevCom->setGeometry(88, 24, 185, 137);

    Button1 = new QPushButton(QStringLiteral("Odświerz"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 168, 265, 25);
    pressOnReturn(Button1);
    connect(Button1, &QPushButton::clicked, this, &TFormJakieCOM::Button1Click);
}

void TFormJakieCOM::showPorts(const QStringList& PortNames, const QStringList& DeviceNames) {
    PortyCom->clear();
    DevCom->clear();
    for (int i = 0; i < PortNames.size(); ++i) {
        PortyCom->appendPlainText(PortNames.at(i));
        DevCom->appendPlainText(DeviceNames.value(i));
    }
}

void TFormJakieCOM::showCentred() {
    // Centred as it comes up; once up, it stays where the operator has put it.
    if (!isVisible())
        centreOnOwner(this);
    show();
}
