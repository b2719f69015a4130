#include "console/pomoc.h"

#include "console/jpegimage.h"
#include "shell/uistyle.h"

#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Fictitious placeholders: the operator's own support contacts go here.
const char* const firstContact = "Jan Kowalski, tel. 000 100 200";
const char* const secondContact = "Anna Wiśniewska, tel. 000 100 201";
// The maker's web address as shown; the desktop opens it as a web address (http://czas.example).
// Short enough to fit its place on the window.
const char* const webAddress = "czas.example";

const QSize logoArea(113, 81);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setFont(uiFontPx(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::black);
    label->setPalette(palette);
    return fitted(label);
}

// The logo, scaled down (never up) to fit its area with its proportions kept.
QPixmap logoPixmap() {
    QImage image = decodeJpeg(TFPomoc::logoJpeg());
    if (image.width() > logoArea.width() || image.height() > logoArea.height())
        image = image.scaled(logoArea, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TFPomoc"));
    setWindowTitle(QStringLiteral("Pomoc"));
    setFixedSize(361, 121);
    setFont(uiFontPx(11));
    // The window's background is the button face.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 361, 121);
    Panel1->setAutoFillBackground(true);

    Label2 = makeLabel(Panel1, "Label2", QString::fromUtf8(firstContact), QRect(8, 17, 210, 16));
    Label1 = makeLabel(Panel1, "Label1", QString::fromUtf8(secondContact), QRect(9, 41, 225, 16));

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(248, 0), logoArea));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(logoPixmap());

    Label3 = makeLabel(Panel1, "Label3", QString::fromUtf8(webAddress), QRect(257, 89, 90, 16));
    QFont linkFont = Label3->font();
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette linkPalette = Label3->palette();
    linkPalette.setColor(QPalette::WindowText, colors::blue);
    Label3->setPalette(linkPalette);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("Zamknij"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(25, 80, 192, 25);
    connect(Button1, &QPushButton::clicked, this, &TFPomoc::Button1Click);
}

void TFPomoc::Button1Click() {
    reject();
}

void TFPomoc::Label3Click() {
    urlOpener(QUrl::fromUserInput(Label3->text()));
}

// A label has no click of its own: a left button released over the address is one.
bool TFPomoc::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Label3->rect().contains(mouse->position().toPoint())) {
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
