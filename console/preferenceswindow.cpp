/*
 * Shows the stored console preferences in the window's controls, lets the operator change them,
 * and turns the controls back into a ConsolePreferences that OK saves. The key bindings being
 * edited live in keys_, and the table is redrawn from it after every change. Assigning a key works
 * by installing the window as an application-wide event filter while assigning_ names an action;
 * the filter takes the next key press meant for this window and either gives up (plain Esc) or
 * hands the key to takeKey. stopAssigning removes that filter again and resets the prompt,
 * including when the window is destroyed.
 */
#include "console/preferenceswindow.h"

#include "eventlog/eventlog.h"
#include "settings/fileaccess.h"
#include "shell/preferences.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_preferenceswindow.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::PreferencesWindow>()) {
    setFont(uiFont(8));
    ui->setupUi(this);
    using namespace preferenceLimits;
    // The ranges are set before showPreferences fills the boxes, so a stored value outside them is
    // shown clamped to the nearest limit.
    ui->noReplySeconds->setRange(NoReplySecondsMin, NoReplySecondsMax);
    ui->linkQualityPercent->setRange(0, LinkQualityPercentMax);
    ui->rtcOffsetSeconds->setRange(0, RtcOffsetSecondsMax);
    // Volts with a decimal comma, as the clock panels show them, whatever the PC's regional settings.
    for (QDoubleSpinBox* volts : {ui->lowVoltage, ui->voltageClear}) {
        volts->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
        // The limit is kept in hundredths of a volt, so it is divided by 100 for the box.
        volts->setRange(0.0, VoltageMax100 / 100.0);
    }
    // The alert ends only above where it begins.
    connect(ui->lowVoltage, &QDoubleSpinBox::valueChanged, this,
            [this](double low) { ui->voltageClear->setMinimum(low + 0.01); });
    connect(ui->alertsBox, &QCheckBox::toggled, this, &PreferencesWindow::enableAlertOptions);
    ui->keysTable->setColumnCount(2);
    ui->keysTable->setHorizontalHeaderLabels({QStringLiteral("Czynność"), QStringLiteral("Klawisze")});
    // One row per key action, in the order of keyActions(); showKeys and selectedAction both rely
    // on row n being action n.
    ui->keysTable->setRowCount(int(keyActions().size()));
    ui->keysTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(ui->assignButton, &QPushButton::clicked, this, &PreferencesWindow::assignButtonClicked);
    connect(ui->clearButton, &QPushButton::clicked, this, &PreferencesWindow::clearButtonClicked);
    connect(ui->defaultsButton, &QPushButton::clicked, this, &PreferencesWindow::defaultsButtonClicked);
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &PreferencesWindow::accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &PreferencesWindow::reject);
    // Filled only after the signals are connected, so setting the low voltage already moves the
    // clear level's minimum.
    showPreferences(readConsolePreferences(Preferences()));
}

PreferencesWindow::~PreferencesWindow() {
    // Removes the application-wide filter and resets the prompt if a key was still awaited when
    // the window goes.
    stopAssigning();
}

void PreferencesWindow::showPreferences(const ConsolePreferences& preferences) {
    ui->reconnectBox->setChecked(preferences.reconnect);
    ui->alertsBox->setChecked(preferences.alertsOn);
    ui->noReplySeconds->setValue(preferences.alerts.noReplySeconds);
    ui->linkQualityPercent->setValue(preferences.alerts.linkQualityPercent);
    ui->lowVoltage->setValue(preferences.alerts.lowVoltage100 / 100.0);
    // Set after the low voltage, whose minimum is then already in force: a stored clear level at
    // or below it is raised, for example a low of 11,50 and a clear of 11,40 shows 11,51.
    ui->voltageClear->setValue(preferences.alerts.voltageClear100 / 100.0);
    ui->rtcOffsetSeconds->setValue(preferences.alerts.rtcOffsetSeconds);
    ui->alertSoundBox->setChecked(preferences.alertSound);
    // setChecked emits toggled only when the state changes, so the explicit call also covers a box
    // already in that state.
    enableAlertOptions(preferences.alertsOn);
    keys_ = preferences.keys;
    showKeys();
    ui->outsideWindowBox->setChecked(preferences.keysOutsideWindow);
    // Remembered apart from the box, which showOutsideWindowState may uncheck and disable later.
    outsideWindowKept_ = preferences.keysOutsideWindow;
}

void PreferencesWindow::showOutsideWindowState(const QString& unavailable, const QStringList& refusals) {
    // An empty reason means the option is available; its status line then lists the refusals, one
    // per line, and is hidden when there are none.
    const bool available = unavailable.isEmpty();
    ui->outsideWindowBox->setEnabled(available);
    if (!available)
        ui->outsideWindowBox->setChecked(false);
    const QString status = available ? refusals.join(QLatin1Char('\n')) : unavailable;
    ui->outsideWindowStatus->setText(status);
    ui->outsideWindowStatus->setVisible(!status.isEmpty());
}

// Rebuilds every row from keys_; column 0 also carries the action's id under Qt::UserRole.
void PreferencesWindow::showKeys() {
    const QList<KeyAction>& actions = keyActions();
    for (int row = 0; row < int(actions.size()); ++row) {
        QStringList names;
        // An action without keys gets an empty cell; several keys are joined with ", ".
        for (const QKeyCombination key : keys_.keys(actions[row].id))
            names << keyText(key);
        auto* action = new QTableWidgetItem(actions[row].name);
        action->setData(Qt::UserRole, actions[row].id);
        ui->keysTable->setItem(row, 0, action);
        ui->keysTable->setItem(row, 1, new QTableWidgetItem(names.join(QStringLiteral(", "))));
    }
}

QString PreferencesWindow::selectedAction() const {
    const int row = ui->keysTable->currentRow();
    // currentRow() is -1 when nothing is selected, which gives an empty id and makes the buttons
    // do nothing.
    return row >= 0 && row < int(keyActions().size()) ? keyActions()[row].id : QString();
}

void PreferencesWindow::assignButtonClicked() {
    const QString action = selectedAction();
    if (action.isEmpty())
        return;
    // A non-empty assigning_ is what switches eventFilter on.
    assigning_ = action;
    ui->keyPrompt->setText(QStringLiteral("Naciśnij klawisz dla czynności „%1” (Esc — rezygnacja).")
                               .arg(findKeyAction(action)->name));
    // Application-wide, so key presses are seen before the focused control of this window handles
    // them.
    qApp->installEventFilter(this);
}

void PreferencesWindow::clearButtonClicked() {
    const QString action = selectedAction();
    if (action.isEmpty())
        return;
    // Only the selected action loses its keys; nothing reaches the file until OK.
    keys_.clear(action);
    showKeys();
}

void PreferencesWindow::defaultsButtonClicked() {
    // Replaces every binding, undoing all changes made in this window so far.
    keys_ = KeyBindings::defaults();
    showKeys();
}

void PreferencesWindow::stopAssigning() {
    // Nothing is awaited, so there is no filter to remove and the prompt stays as it is.
    if (assigning_.isEmpty())
        return;
    assigning_.clear();
    qApp->removeEventFilter(this);
    ui->keyPrompt->setText(
        QStringLiteral("Wybierz czynność i kliknij „Przypisz klawisz”, a potem naciśnij klawisz."));
}

void PreferencesWindow::takeKey(QKeyCombination key) {
    // Copied first because stopAssigning clears assigning_.
    const QString action = assigning_;
    stopAssigning();
    // A non-empty answer names the action already holding the key; the table is then left as it
    // was.
    const QString holder = keys_.assign(action, key);
    if (!holder.isEmpty()) {
        showError(keyClashText(key, holder), this);
        return;
    }
    showKeys();
}

bool PreferencesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Passes everything on unless a key is awaited and the event is a key press or a shortcut
    // override.
    if (assigning_.isEmpty() ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys meant for other windows, such as a message box, go through untouched.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // every key is the one being assigned, none a shortcut
        return true;
    }
    const QKeyCombination combination(key->modifiers(), Qt::Key(key->key()));
    // Auto-repeats and keys that cannot be assigned are swallowed, so they neither reach the
    // controls nor end the wait.
    if (key->isAutoRepeat() || !isAssignableKey(combination))
        return true; // a modifier alone waits for its key
    // Only a plain Esc gives up; Esc with a modifier is handed to takeKey like any other key.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
        stopAssigning();
    else
        takeKey(combination);
    return true;
}

void PreferencesWindow::enableAlertOptions(bool alertsOn) {
    // The reconnect and outside-window options are not among these and stay enabled.
    const QList<QWidget*> options{ui->noReplySeconds, ui->linkQualityPercent, ui->lowVoltage,
                                  ui->voltageClear,   ui->rtcOffsetSeconds,   ui->alertSoundBox};
    for (QWidget* option : options)
        option->setEnabled(alertsOn);
}

ConsolePreferences PreferencesWindow::chosen() const {
    ConsolePreferences chosen;
    chosen.reconnect = ui->reconnectBox->isChecked();
    chosen.alertsOn = ui->alertsBox->isChecked();
    chosen.alerts.noReplySeconds = ui->noReplySeconds->value();
    chosen.alerts.linkQualityPercent = ui->linkQualityPercent->value();
    // Rounded, not truncated: 11,45 × 100 comes out just below 1145 in floating point and would
    // otherwise be stored as 1144.
    chosen.alerts.lowVoltage100 = int(std::lround(ui->lowVoltage->value() * 100.0));
    chosen.alerts.voltageClear100 = int(std::lround(ui->voltageClear->value() * 100.0));
    chosen.alerts.rtcOffsetSeconds = ui->rtcOffsetSeconds->value();
    chosen.alertSound = ui->alertSoundBox->isChecked();
    chosen.keys = keys_;
    // Where the session cannot take keys from the desktop, the file's choice stays for a session
    // that can.
    chosen.keysOutsideWindow =
        ui->outsideWindowBox->isEnabled() ? ui->outsideWindowBox->isChecked() : outsideWindowKept_;
    return chosen;
}

void PreferencesWindow::accept() {
    try {
        // Every option is written in one call; a FileError from it is caught below.
        Preferences().saveValues(consolePreferenceValues(chosen()));
    } catch (const FileError& failure) {
        const QString message = QString::fromStdString(failure.what());
        // The failure is both logged and shown, and the early return keeps the window open with
        // the operator's choices.
        eventLog().add(EventKind::PreferencesSaved, QStringLiteral("Nie zapisano preferencji. ") + message);
        showError(message, this);
        return;
    }
    eventLog().add(EventKind::PreferencesSaved, QStringLiteral("Zapisano preferencje w pliku %1.")
                                                    .arg(QDir::toNativeSeparators(Preferences::filePath())));
    // Closes only after the save has succeeded and been logged.
    QDialog::accept();
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    // Centred before the base class shows it.
    centreOnOwner(this);
    QDialog::showEvent(event);
}
