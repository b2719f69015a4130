#include "console/pomoc.h"

#include "console/jpegimage.h"
#include "shell/uistyle.h"
#include "ui_pomoc.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// The contacts' and the address's look: 13-pixel text in black.
void setTextLook(QLabel* label) {
    label->setFont(uiFontPx(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::black);
    label->setPalette(palette);
    fitted(label);
}

// The logo, scaled down (never up) to fit its area with its proportions kept.
QPixmap logoPixmap(const QSize& area) {
    QImage image = decodeJpeg(TFPomoc::logoJpeg());
    if (image.width() > area.width() || image.height() > area.height())
        image = image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

} // namespace

// The resources of a static library are registered only when asked for by name, at global scope.
static void registerConsoleResources() {
    Q_INIT_RESOURCE(console);
}

QByteArray TFPomoc::logoJpeg() {
    registerConsoleResources();
    QFile file(QStringLiteral(":/czasomir/logo.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::function<void(const QUrl&)> TFPomoc::urlOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };

TFPomoc::TFPomoc(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFPomoc>()) {
    // The font's family is chosen at run time, so the window takes it here rather than from the
    // form, before the form makes the controls in it.
    setFont(uiFontPx(11));
    ui->setupUi(this);
    // The window's background is the button face.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    setTextLook(ui->Label2);
    setTextLook(ui->Label1);
    ui->Image1->setPixmap(logoPixmap(ui->Image1->size()));
    // The address: underlined, in blue, and it takes a click.
    setTextLook(ui->Label3);
    QFont linkFont = ui->Label3->font();
    linkFont.setUnderline(true);
    ui->Label3->setFont(linkFont);
    QPalette linkPalette = ui->Label3->palette();
    linkPalette.setColor(QPalette::WindowText, colors::blue);
    ui->Label3->setPalette(linkPalette);
    ui->Label3->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TFPomoc::Button1Click);
}

TFPomoc::~TFPomoc() = default;

void TFPomoc::Button1Click() {
    reject();
}

void TFPomoc::Label3Click() {
    urlOpener(QUrl::fromUserInput(ui->Label3->text()));
}

// A label has no click of its own: a left button released over the address is one.
bool TFPomoc::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label3 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && ui->Label3->rect().contains(mouse->position().toPoint())) {
            Label3Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Pomoc2Click(QWidget* owner) {
    // Held by a guarded pointer: if the owner goes away while the window is open, the window goes
    // with it and is not destroyed twice.
    QPointer<TFPomoc> window = new TFPomoc(owner);
    const auto destroy = qScopeGuard([&window] { delete window.data(); });
    window->exec();
}
