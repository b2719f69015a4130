#include "console/stopwatchpanel.h"

#include <QLineEdit>
#include <QRadioButton>

StopwatchPanel::StopwatchPanel(ConsoleState& state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("Panel1"));
    setFixedSize(297, 105);
    Medit = new QLineEdit(QStringLiteral("00"), this);
    Medit->setObjectName(QStringLiteral("Medit"));
    Sedit = new QLineEdit(QStringLiteral("00"), this);
    Sedit->setObjectName(QStringLiteral("Sedit"));
    Z1_4 = new QRadioButton(QStringLiteral("W"), this);
    Z1_4->setObjectName(QStringLiteral("Z1_4"));
    Z1_4->setChecked(true);
    Z1b = new QRadioButton(QStringLiteral("1"), this);
    Z1b->setObjectName(QStringLiteral("Z1b"));
    Z2b = new QRadioButton(QStringLiteral("2"), this);
    Z2b->setObjectName(QStringLiteral("Z2b"));
    Z3b = new QRadioButton(QStringLiteral("3"), this);
    Z3b->setObjectName(QStringLiteral("Z3b"));
    Z4b = new QRadioButton(QStringLiteral("4"), this);
    Z4b->setObjectName(QStringLiteral("Z4b"));
}

int StopwatchPanel::target() const {
    if (Z1b->isChecked())
        return 1;
    if (Z2b->isChecked())
        return 2;
    if (Z3b->isChecked())
        return 3;
    if (Z4b->isChecked())
        return 4;
    return 0;
}

QString StopwatchPanel::minutesText() const {
    return Medit->text();
}

QString StopwatchPanel::secondsText() const {
    return Sedit->text();
}
