#include "maintenance/ustawienia.h"

#include "maintenance/firmwaretransfer.h"
#include "maintenance/twotonebar.h"
#include "settings/checkedfile.h"
#include "settings/fileaccess.h"
#include "shell/centred.h"
#include "shell/prompts.h"
#include "shell/returnpress.h"
#include "shell/uistyle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {
// Handles what has already arrived: the port's receive event is posted when the port has read the
// bytes, so it is delivered here too rather than on some later pass.
void handleWaitingEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}
} // namespace

TFUstawienia::TFUstawienia(ConsoleState& state, SendToClockFunction send, FileBuffer& buffer, QWidget* parent,
                           std::function<bool()> consoleConnected)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      state_(state), send_(std::move(send)), pause_(state, std::move(consoleConnected)), buffer_(buffer) {
    setObjectName(QStringLiteral("TFUstawienia"));
    setWindowTitle(QStringLiteral("Aktualizacja"));
    setFont(uiFont(8));
    setFixedSize(193, 169);

    Ustawienia = named(new QWidget(this), QStringLiteral("Ustawienia"));
    Ustawienia->setGeometry(0, 0, 193, 169);

    Label1 = named(new QLabel(QStringLiteral("Adres Zegara do aktualizacji"), Ustawienia),
                   QStringLiteral("Label1"));
    Label1->setGeometry(16, 8, 134, 13);
    fitted(Label1);

    for (int i = 0; i < 4; ++i) {
        Radio[i] =
            named(new QRadioButton(QString::number(i + 1), Ustawienia), QStringLiteral("Radio%1").arg(i + 1));
        Radio[i]->setGeometry(16 + 40 * i, 40, 33, 17);
        fitted(Radio[i]);
    }
    Radio[0]->setChecked(true);

    LabelNazwaPliku = named(new QLabel(Ustawienia), QStringLiteral("LabelNazwaPliku"));
    LabelNazwaPliku->move(16, 72);

    Button1 = named(new QPushButton(QStringLiteral("Plik"), Ustawienia), QStringLiteral("Button1"));
    Button1->setGeometry(8, 96, 75, 25);
    pressOnReturn(Button1);
    connect(Button1, &QPushButton::clicked, this, &TFUstawienia::Button1Click);

    ButtonStart = named(new QPushButton(QStringLiteral("Start"), Ustawienia), QStringLiteral("ButtonStart"));
    ButtonStart->setGeometry(96, 96, 75, 25);
    pressOnReturn(ButtonStart);
    ButtonStart->setEnabled(false);
    connect(ButtonStart, &QPushButton::clicked, this, &TFUstawienia::ButtonStartClick);

    // Navy on white; the figure stays readable as the navy passes under it.
    BarBoot = named(new TwoToneProgressBar(colors::white, colors::navy, colors::grey, Ustawienia),
                    QStringLiteral("BarBoot"));
    BarBoot->setGeometry(8, 136, 161, 17);
    BarBoot->setRange(0, 100);
    BarBoot->setValue(0);
    BarBoot->setFormat(QStringLiteral("%p%"));
    BarBoot->setAlignment(Qt::AlignCenter);

    FormCreate();
}

void TFUstawienia::FormCreate() {
    LabelNazwaPliku->clear();
    pause_.begin();
}

void TFUstawienia::FormClose() {
    pause_.end();
}

void TFUstawienia::showEvent(QShowEvent* event) {
    centreOnOwner(this);
    QDialog::showEvent(event);
}

void TFUstawienia::closeEvent(QCloseEvent* event) {
    if (transferring_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFUstawienia::reject() {
    if (!transferring_)
        QDialog::reject();
}

void TFUstawienia::done(int result) {
    // Polling resumes only once the transfer has ended.
    if (transferring_)
        return;
    FormClose();
    QDialog::done(result);
}

void TFUstawienia::Button1Click() {
    if (transferring_)
        return;
    const QString path = prompts().openFileName(this, QStringLiteral("zfr (*.zfr)"));
    if (path.isEmpty())
        return;
    LabelNazwaPliku->setText(path);
    LabelNazwaPliku->adjustSize();

    QFile file;
    openRegularFile(file, path);
    state_.FirmwareSize = static_cast<quint16>(file.size() & 0xFFFF);
    // From here the buffer holds the new file, good or not: "Start" may send only what passed.
    ButtonStart->setEnabled(false);
    PromptNotices notices(this);
    if (!ReadCheckedFile(file, QByteArrayLiteral("zfr"), buffer_, notices))
        return;
    if (firmwareImage(buffer_, state_.FirmwareSize).isEmpty()) {
        showError(QStringLiteral("Plik nie zawiera obrazu firmware"), this);
        return;
    }
    ButtonStart->setEnabled(true);
}

void TFUstawienia::ButtonStartClick() {
    if (transferring_ || !ButtonStart->isEnabled())
        return;
    if (!pause_.maySend(this))
        return;
    bool lineLost = false;
    {
        setTransferring(true);
        // Also when a send fails: the operator can then close the window and polling resumes.
        const auto ended = qScopeGuard([this] { setTransferring(false); });
        FirmwareTransfer transfer(state_,
                                  {send_, handleWaitingEvents,
                                   [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); },
                                   [this](int percent) { BarBoot->setValue(percent); },
                                   [this] { return pause_.consoleConnected(); }, monotonicNanos},
                                  this);
        transfer.run(chosenClock(), firmwareImage(buffer_, state_.FirmwareSize));
        lineLost = transfer.lineLost();
    }
    // After a lost line the window stays, as after a failed send, until the operator closes it.
    if (!lineLost)
        accept();
}

int TFUstawienia::chosenClock() const {
    for (int i = 0; i < 4; ++i)
        if (Radio[i]->isChecked())
            return i + 1;
    return 1;
}

void TFUstawienia::setTransferring(bool running) {
    transferring_ = running;
    // Nothing in the window may start another transfer or read another file meanwhile.
    Button1->setEnabled(!running);
    ButtonStart->setEnabled(!running);
    for (QRadioButton* radio : Radio)
        radio->setEnabled(!running);
}
