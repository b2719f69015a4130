#include "console/stopwatchpanel.h"

#include "bus/messages.h"
#include "console/panelstyle.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {
struct Preset {
    const char* name;
    const char* caption;
    int x;
    int width;
    int minutes;
};
constexpr Preset Presets[] = {
    {"Button1", "1 m", 8, 25, 1},      {"Button7", "3 m", 32, 25, 3},     {"Button8", "4 m", 56, 25, 4},
    {"Button9", "6 m", 80, 25, 6},     {"Button10", "8 m", 104, 25, 8},   {"Button12", "10 m", 128, 33, 10},
    {"Button13", "15 m", 160, 33, 15}, {"Button16", "20 m", 192, 33, 20}, {"Button14", "30 m", 224, 33, 30},
    {"Button15", "60 m", 256, 33, 60},
};
constexpr int PresetRowY = 72;
constexpr int PresetHeight = 25;

// The character a key press types, as the boxes' filter sees it: 0 for keys that type nothing
// (moving, deleting, leaving the box); Ctrl with a letter types that letter's control character.
char16_t typedCharacter(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return static_cast<char16_t>(key.key() - Qt::Key_A + 1);
    return key.text().isEmpty() ? 0 : key.text().at(0).unicode();
}

bool acceptedByFilter(const QKeyEvent& key) {
    const char16_t c = typedCharacter(key);
    return c == 0 || c == 13 || c == 8 || (c >= u'0' && c <= u'9');
}

// Empty becomes "00", one character gets a leading "0".
void padToTwo(QLineEdit* box) {
    if (box->text().isEmpty())
        box->setText(QStringLiteral("00"));
    if (box->text().size() == 1)
        box->setText(QLatin1Char('0') + box->text());
}

QLineEdit* twoDigitBox(QWidget* parent, const QString& name, const QRect& place) {
    QLineEdit* box = placed(new QLineEdit(QStringLiteral("00"), parent), name, place);
    box->setMaxLength(2);
    box->setFont(uiFontPx(24));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colors::silver);
    box->setPalette(palette);
    // Typed characters pass the key filter; what arrives otherwise (a paste from the context menu,
    // a drop) must be digits too, or it is refused whole.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), box));
    return box;
}
} // namespace

StopwatchPanel::StopwatchPanel(ConsoleState& state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("Panel1"));
    setFixedSize(297, 105);
    setFont(uiFont(8));
    setPanelLook(this);

    Button3 =
        placed(new QPushButton(QStringLiteral("START"), this), QStringLiteral("Button3"), {8, 8, 49, 25});
    Button11 =
        placed(new QPushButton(QStringLiteral("ZERUJ"), this), QStringLiteral("Button11"), {64, 8, 49, 25});
    Button4 =
        placed(new QPushButton(QStringLiteral("STOP"), this), QStringLiteral("Button4"), {8, 40, 49, 25});
    Button5 =
        placed(new QPushButton(QStringLiteral("USTAW"), this), QStringLiteral("Button5"), {64, 40, 49, 25});
    connect(Button3, &QPushButton::clicked, this, &StopwatchPanel::Button3Click);
    connect(Button11, &QPushButton::clicked, this, &StopwatchPanel::Button11Click);
    connect(Button4, &QPushButton::clicked, this, &StopwatchPanel::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &StopwatchPanel::Button5Click);

    Label1 = placed(new QLabel(QStringLiteral("Min."), this), QStringLiteral("Label1"), {124, 8, 20, 13});
    Label4 = placed(new QLabel(QStringLiteral("Sek."), this), QStringLiteral("Label4"), {164, 8, 22, 13});
    Medit = twoDigitBox(this, QStringLiteral("Medit"), {120, 24, 33, 37});
    Label9 = placed(new QLabel(QStringLiteral(":"), this), QStringLiteral("Label9"), {152, 20, 9, 37});
    Label9->setFont(uiFontPx(32));
    Sedit = twoDigitBox(this, QStringLiteral("Sedit"), {160, 24, 33, 37});
    Medit->installEventFilter(this);
    Sedit->installEventFilter(this);

    Label6 = placed(new QLabel(QStringLiteral("Sterowanie stoper"), this), QStringLiteral("Label6"),
                    {200, 8, 85, 13});
    // One group: exactly one target is chosen.
    Z1_4 = placed(new QRadioButton(QStringLiteral("W"), this), QStringLiteral("Z1_4"), {200, 32, 33, 17});
    Z1_4->setToolTip(QStringLiteral("Steruj wszystkimi zegarami"));
    Z1_4->setChecked(true);
    Z1b = placed(new QRadioButton(QStringLiteral("1"), this), QStringLiteral("Z1b"), {232, 32, 25, 17});
    Z2b = placed(new QRadioButton(QStringLiteral("2"), this), QStringLiteral("Z2b"), {264, 32, 25, 17});
    Z3b = placed(new QRadioButton(QStringLiteral("3"), this), QStringLiteral("Z3b"), {232, 48, 25, 17});
    Z4b = placed(new QRadioButton(QStringLiteral("4"), this), QStringLiteral("Z4b"), {264, 48, 25, 17});

    for (const Preset& preset : Presets) {
        auto* button = placed(new QPushButton(QString::fromUtf8(preset.caption), this),
                              QLatin1String(preset.name), {preset.x, PresetRowY, preset.width, PresetHeight});
        const int minutes = preset.minutes;
        connect(button, &QPushButton::clicked, this, [this, minutes] { presetClick(minutes); });
        presets << button;
    }
    for (QLabel* label : findChildren<QLabel*>())
        fitted(label);
    for (QRadioButton* target : findChildren<QRadioButton*>())
        fitted(target);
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

// A press records the command even while a box still has the focus; the box is settled first,
// whether or not the press took the focus away from it.
void StopwatchPanel::record(PendingCommandValue command) {
    MeditExit();
    SeditExit();
    state_.PendingCommand = command;
}

void StopwatchPanel::Button3Click() {
    record(StartCommand);
}

void StopwatchPanel::Button4Click() {
    record(StopCommand);
}

void StopwatchPanel::Button5Click() {
    record(SetCommand);
}

void StopwatchPanel::Button11Click() {
    Medit->setText(QStringLiteral("00"));
    Sedit->setText(QStringLiteral("00"));
    record(SetCommand);
}

void StopwatchPanel::presetClick(int minutes) {
    Medit->setText(QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
    Sedit->setText(QStringLiteral("00"));
    record(SetCommand);
}

bool StopwatchPanel::MeditKeyPress(const QKeyEvent& key) const {
    return acceptedByFilter(key);
}

bool StopwatchPanel::SeditKeyPress(const QKeyEvent& key) const {
    return acceptedByFilter(key);
}

void StopwatchPanel::MeditExit() {
    padToTwo(Medit);
}

void StopwatchPanel::SeditExit() {
    padToTwo(Sedit);
    bool ok = false;
    const int seconds = Sedit->text().toInt(&ok);
    if (!ok)
        throw ConversionError(
            QStringLiteral("'%1' nie jest poprawną liczbą").arg(Sedit->text()).toStdString());
    if (seconds > 59)
        Sedit->setText(QStringLiteral("59"));
}

void StopwatchPanel::Panel1DblClick() {
    prompts().beep();
}

bool StopwatchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Medit && watched != Sedit)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool accepted = watched == Medit ? MeditKeyPress(key) : SeditKeyPress(key);
        if (!accepted)
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of the window; a context menu or another window
        // taking over is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            watched == Medit ? MeditExit() : SeditExit();
    }
    return QFrame::eventFilter(watched, event);
}

void StopwatchPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the panel's own background: labels and other controls have no such handler.
    if (!childAt(event->position().toPoint()))
        Panel1DblClick();
    QFrame::mouseDoubleClickEvent(event);
}
