#include "console/stopwatchpanel.h"

#include "bus/clocks.h"
#include "bus/messages.h"
#include "console/panelstyle.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "ui_stopwatchpanel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {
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

// A box for two digits: large figures on silver.
void setTwoDigitLook(QLineEdit* box) {
    box->setFont(uiFontPx(24));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colors::silver);
    box->setPalette(palette);
    // Typed characters pass the key filter; what arrives otherwise (a paste from the context menu,
    // a drop) must be digits too, or it is refused whole.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), box));
}
} // namespace

StopwatchPanel::StopwatchPanel(ConsoleState& state, QWidget* parent)
    : QFrame(parent), ui(std::make_unique<Ui::StopwatchPanel>()), state_(state) {
    // The font's family is chosen at run time, so the panel takes it here rather than from the
    // form, with its look, before the form makes the controls in them.
    setFont(uiFont(8));
    setPanelLook(this);
    ui->setupUi(this);
    setTwoDigitLook(ui->Medit);
    setTwoDigitLook(ui->Sedit);
    ui->Label9->setFont(uiFontPx(32));
    for (QLabel* label : findChildren<QLabel*>())
        fitted(label);
    for (QRadioButton* target : findChildren<QRadioButton*>())
        fitted(target);
    ui->Medit->installEventFilter(this);
    ui->Sedit->installEventFilter(this);

    connect(ui->Button3, &QPushButton::clicked, this, &StopwatchPanel::Button3Click);
    connect(ui->Button11, &QPushButton::clicked, this, &StopwatchPanel::Button11Click);
    connect(ui->Button4, &QPushButton::clicked, this, &StopwatchPanel::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &StopwatchPanel::Button5Click);
    // The presets, left to right, and the minutes each sets.
    const std::pair<QPushButton*, int> presets[] = {
        {ui->Button1, 1},   {ui->Button7, 3},   {ui->Button8, 4},   {ui->Button9, 6},   {ui->Button10, 8},
        {ui->Button12, 10}, {ui->Button13, 15}, {ui->Button16, 20}, {ui->Button14, 30}, {ui->Button15, 60},
    };
    // A structured binding is captured through a copy of its own: clang before 16 cannot capture
    // one by name (the fuzz build compiles this file with clang).
    for (const auto& [button, minutes] : presets)
        connect(button, &QPushButton::clicked, this, [this, minutes = minutes] { presetClick(minutes); });
}

StopwatchPanel::~StopwatchPanel() = default;

int StopwatchPanel::target() const {
    static_assert(bus::ClockCount == 4, "the form offers one target per clock, Z1b..Z4b");
    if (ui->Z1b->isChecked())
        return 1;
    if (ui->Z2b->isChecked())
        return 2;
    if (ui->Z3b->isChecked())
        return 3;
    if (ui->Z4b->isChecked())
        return 4;
    return 0;
}

QString StopwatchPanel::minutesText() const {
    return ui->Medit->text();
}

QString StopwatchPanel::secondsText() const {
    return ui->Sedit->text();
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
    ui->Medit->setText(QStringLiteral("00"));
    ui->Sedit->setText(QStringLiteral("00"));
    record(SetCommand);
}

void StopwatchPanel::presetClick(int minutes) {
    ui->Medit->setText(QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
    ui->Sedit->setText(QStringLiteral("00"));
    record(SetCommand);
}

bool StopwatchPanel::MeditKeyPress(const QKeyEvent& key) const {
    return acceptedByFilter(key);
}

bool StopwatchPanel::SeditKeyPress(const QKeyEvent& key) const {
    return acceptedByFilter(key);
}

void StopwatchPanel::MeditExit() {
    padToTwo(ui->Medit);
}

void StopwatchPanel::SeditExit() {
    padToTwo(ui->Sedit);
    bool ok = false;
    const int seconds = ui->Sedit->text().toInt(&ok);
    if (!ok)
        throw ConversionError(
            QStringLiteral("'%1' nie jest poprawną liczbą").arg(ui->Sedit->text()).toStdString());
    if (seconds > 59)
        ui->Sedit->setText(QStringLiteral("59"));
}

void StopwatchPanel::Panel1DblClick() {
    prompts().beep();
}

bool StopwatchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ui->Medit && watched != ui->Sedit)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool accepted = watched == ui->Medit ? MeditKeyPress(key) : SeditKeyPress(key);
        if (!accepted)
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of the window; a context menu or another window
        // taking over is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            watched == ui->Medit ? MeditExit() : SeditExit();
    }
    return QFrame::eventFilter(watched, event);
}

void StopwatchPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the panel's own background: labels and other controls have no such handler.
    if (!childAt(event->position().toPoint()))
        Panel1DblClick();
    QFrame::mouseDoubleClickEvent(event);
}
