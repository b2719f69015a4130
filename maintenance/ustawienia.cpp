#include "maintenance/ustawienia.h"

#include "bus/messages.h"
#include "eventlog/eventlog.h"
#include "maintenance/firmwarefilecheck.h"
#include "maintenance/firmwaretransfer.h"
#include "maintenance/twotonebar.h"
#include "maintenance/windowtransferhooks.h"
#include "settings/fileaccess.h"
#include "shell/filedialogs.h"
#include "shell/prompts.h"
#include "shell/returnpress.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_ustawienia.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>

namespace {
// The chosen file's label runs from its place in the form to the right edge of "Start" above
// which it stands, one line high: the window keeps its size and layout whatever the path.
constexpr int FileLabelRight = 171;

// How the chosen file is shown in `width` pixels of `metrics`: its name first, then its folder in
// the system's notation, cut in the middle where the room ends ("zegar-v2.8.zfr — C:\Opro…\2024").
// A name that alone takes the room is cut in the middle too, so its extension stays.
QString chosenFileText(const QString& path, const QFontMetrics& metrics, int width) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (metrics.horizontalAdvance(name) > width)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString head = name + QStringLiteral(" — ");
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // Measured as a whole: the pieces' widths need not add up to the whole's.
    for (int room = width - metrics.horizontalAdvance(head); room > 0; --room) {
        const QString elided = metrics.elidedText(folder, Qt::ElideMiddle, room);
        if (elided.isEmpty() || elided == QStringLiteral("…"))
            break;
        if (metrics.horizontalAdvance(head + elided) <= width)
            return head + elided;
    }
    return name;
}

} // namespace

TFUstawienia::TFUstawienia(ConsoleState& state, SendToClockFunction send, FileBuffer& buffer, QWidget* parent,
                           std::function<bool()> consoleConnected)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFUstawienia>()), state_(state), send_(std::move(send)),
      pause_(state, std::move(consoleConnected)), buffer_(buffer) {
    // The font's family is chosen at run time, so the window takes it here rather than from the
    // form, before the form makes the controls in it; the captions then take the room they need.
    setFont(uiFont(8));
    ui->setupUi(this);
    fitted(ui->Label1);
    static_assert(bus::ClockCount == 4, "the form offers one radio button per clock, Radio1..Radio4");
    clockChoices_ = {ui->Radio1, ui->Radio2, ui->Radio3, ui->Radio4};
    for (QRadioButton* radio : clockChoices_)
        fitted(radio);
    // Navy on white; the figure stays readable as the navy passes under it.
    ui->BarBoot->setColours(colors::white, colors::navy, colors::grey);

    pressOnReturn(ui->Button1);
    connect(ui->Button1, &QPushButton::clicked, this, &TFUstawienia::Button1Click);
    pressOnReturn(ui->ButtonStart);
    connect(ui->ButtonStart, &QPushButton::clicked, this, &TFUstawienia::ButtonStartClick);

    FormCreate();
}

TFUstawienia::~TFUstawienia() = default;

void TFUstawienia::FormCreate() {
    // No file chosen yet.
    QLabel* label = ui->LabelNazwaPliku;
    label->setTextFormat(Qt::PlainText); // a file's name is no markup
    label->clear();
    label->setGeometry(label->x(), label->y(), FileLabelRight - label->x(), label->fontMetrics().height());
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
    const QString path = chooseFileToOpen(this, DialogKind::Firmware, QStringLiteral("zfr (*.zfr)"));
    if (path.isEmpty())
        return;
    showChosenFile(path);
    chosenPath_ = path;

    QFile file;
    openRegularFile(file, path);
    state_.FirmwareSize = static_cast<quint16>(file.size() & 0xFFFF);
    // From here the buffer holds the new file, good or not: "Start" may send only what passed.
    ui->ButtonStart->setEnabled(false);
    // A file that cannot be sent is refused with a box that says why, and "Start" stays off.
    if (!checkFirmwareFile(file, state_.FirmwareSize, buffer_, this))
        return;
    ui->ButtonStart->setEnabled(true);
}

void TFUstawienia::ButtonStartClick() {
    if (transferring_ || !ui->ButtonStart->isEnabled())
        return;
    const QString update = QStringLiteral("Aktualizacja firmware zegara nr %1 z pliku %2")
                               .arg(chosenClock())
                               .arg(QDir::toNativeSeparators(chosenPath_));
    if (!pause_.maySend(this)) {
        eventLog().add(EventKind::FirmwareUpdate,
                       update + QStringLiteral(": nic nie wysłano, utracono połączenie z portem COM."));
        return;
    }
    bool lineLost = false;
    {
        setTransferring(true);
        // Also when a send fails: the operator can then close the window and polling resumes.
        const auto ended = qScopeGuard([this] { setTransferring(false); });
        FirmwareTransfer transfer(state_,
                                  windowTransferHooks(
                                      state_, send_, [this](int percent) { ui->BarBoot->setValue(percent); },
                                      [this] { return pause_.consoleConnected(); }),
                                  this);
        const QByteArray image = firmwareImage(buffer_, state_.FirmwareSize);
        eventLog().add(
            EventKind::FirmwareUpdate,
            update +
                QStringLiteral(": rozpoczęta, bloków: %1.").arg(bus::firmwareBlockCount(int(image.size()))));
        bool loaded = false;
        try {
            loaded = transfer.run(chosenClock(), image);
        } catch (const std::exception& failure) {
            eventLog().add(EventKind::FirmwareUpdate,
                           update + QStringLiteral(": przerwana. ") + QString::fromStdString(failure.what()));
            throw;
        }
        lineLost = transfer.lineLost();
        eventLog().add(EventKind::FirmwareUpdate,
                       update + (loaded ? QStringLiteral(": zakończona, zegar potwierdził wszystkie bloki.")
                                 : lineLost ? QStringLiteral(": przerwana, utracono połączenie z portem COM; "
                                                             "zegar potwierdził bloki: %1 z %2.")
                                                  .arg(transfer.blocksAcknowledged())
                                                  .arg(transfer.blocks())
                                            : QStringLiteral(": nieudana, brak odpowiedzi zegara; zegar "
                                                             "potwierdził bloki: %1 z %2.")
                                                  .arg(transfer.blocksAcknowledged())
                                                  .arg(transfer.blocks())));
    }
    // After a lost line the window stays, as after a failed send, until the operator closes it.
    if (!lineLost)
        accept();
}

void TFUstawienia::showChosenFile(const QString& path) {
    QLabel* label = ui->LabelNazwaPliku;
    // Two pixels kept free at the end: a glyph's ink may reach a little beyond its advance.
    label->setText(chosenFileText(path, label->fontMetrics(), label->contentsRect().width() - 2));
    label->setToolTip(QDir::toNativeSeparators(path));
}

int TFUstawienia::chosenClock() const {
    for (int i = 0; i < bus::ClockCount; ++i)
        if (clockChoices_[i]->isChecked())
            return i + 1;
    return 1;
}

void TFUstawienia::setTransferring(bool running) {
    transferring_ = running;
    // Nothing in the window may start another transfer or read another file meanwhile.
    ui->Button1->setEnabled(!running);
    ui->ButtonStart->setEnabled(!running);
    for (QRadioButton* radio : clockChoices_)
        radio->setEnabled(!running);
}
