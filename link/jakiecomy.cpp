#include "link/jakiecomy.h"

#include "shell/returnpress.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_jakiecomy.h"

#include <QLabel>

TFormJakieCOM::TFormJakieCOM(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormJakieCOM>()) {
    // The font's family is chosen at run time, so the window takes it here rather than from the
    // form, before the form makes the controls in it; the caption then takes the room it needs.
    setFont(uiFont(8));
    ui->setupUi(this);
    ui->Label1->adjustSize();
    pressOnReturn(ui->Button1);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormJakieCOM::Button1Click);
    // The status line is new: it sits below the window's own controls, which keep their places,
    // and the window grows only while it shows something.
    ownSize_ = size();
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setWordWrap(true);
    status_->hide();
}

void TFormJakieCOM::showStatus(const QString& text) {
    status_->setText(text);
    if (text.isEmpty()) {
        status_->hide();
        setFixedSize(ownSize_);
        return;
    }
    const int width = ownSize_.width() - 16;
    const int height = status_->heightForWidth(width);
    status_->setGeometry(8, ownSize_.height(), width, height);
    status_->show();
    setFixedSize(ownSize_.width(), ownSize_.height() + height + 8);
}

TFormJakieCOM::~TFormJakieCOM() = default;

void TFormJakieCOM::showPorts(const QStringList& PortNames, const QStringList& DeviceNames) {
    ui->PortyCom->clear();
    ui->DevCom->clear();
    for (int i = 0; i < PortNames.size(); ++i) {
        ui->PortyCom->appendPlainText(PortNames.at(i));
        ui->DevCom->appendPlainText(DeviceNames.value(i));
    }
}

void TFormJakieCOM::showCentred() {
    // Centred as it comes up; once up, it stays where the operator has put it.
    if (!isVisible())
        centreOnOwner(this);
    show();
}
