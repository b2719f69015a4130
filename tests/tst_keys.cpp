// The operator's actions from the keyboard over a virtual port: controls off or hidden ignore their
// keys, each clock's actions, the last command's status, the numeric pad's decimal key, the keys
// kept in the preferences file, the editor, a key refused when another action has it. The frames
// each key gives on the line are in tst_keyframes.
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "console/globalhotkeys.h"
#include "console/keyactions.h"
#include "console/preferenceswindow.h"
#include "eventlog/eventlog.h"
#include "shell/preferences.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/keypress.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

class TstKeys : public QObject {
    Q_OBJECT

private slots:
    void lastCommandStatus();
    void disconnectedKeySendsNothing();
    void disabledControlDoesNothing();
    void clockPanelActions();
    void decimalKeyOfEitherLayout_data();
    void decimalKeyOfEitherLayout();
    void rebindingSurvivesARestart();
    void editorAssignsClearsAndSaves();
    void clashIsRefused();
    void outsideWindowWhereTheSessionCannot();
};

// The status names the key only for a command a key set off: a click after the key, before the
// tick, is the mouse's.
void TstKeys::lastCommandStatus() {
    ConnectedConsole console;
    control<QRadioButton>(console.form, "Z1_4")->click();
    press(&console.form, {Qt::Key_F5});
    QVERIFY2(console.form.lastCommandStatus().startsWith(QStringLiteral("F5: START — czeka na wysłanie")),
             qPrintable(console.form.lastCommandStatus()));
    control<QPushButton>(console.form, "Button4")->click();
    console.tickOnTime();
    QVERIFY2(console.form.lastCommandStatus().startsWith(QStringLiteral("STOP → wszystkie zegary: wysłano ")),
             qPrintable(console.form.lastCommandStatus()));
    press(&console.form, {Qt::Key_F6});
    console.tickOnTime();
    QVERIFY2(console.form.lastCommandStatus().startsWith(
                 QStringLiteral("STOP → wszystkie zegary (klawisz F6): wysłano ")),
             qPrintable(console.form.lastCommandStatus()));
}

void TstKeys::disconnectedKeySendsNothing() {
    ConnectedConsole console(false);
    press(&console.form, {Qt::Key_F5});
    QCOMPARE(console.form.state().PendingCommand, NoCommand);
    QCOMPARE(console.form.lastCommandStatus(), QString());
}

// An inactive clock's controls are hidden: its keys do nothing; once active, they work.
void TstKeys::disabledControlDoesNothing() {
    ConnectedConsole console;
    auto* active = clockControl<QCheckBox>(console.form, "Z%1boxActiv", 3);
    if (active->isChecked())
        active->click();
    KeyBindings keys = KeyBindings::defaults();
    QVERIFY(keys.assign(QStringLiteral("rtc3"), QKeyCombination(Qt::Key_F11)).isEmpty());
    ConsolePreferences chosen = console.form.preferences();
    chosen.keys = keys;
    console.form.applyPreferences(chosen);
    console.form.clockPanel(3)->setRtcMode(false);
    press(&console.form, {Qt::Key_F11});
    QCOMPARE(int(console.form.state().RtcMode[3]), 0);
    active->click();
    QVERIFY(active->isChecked());
    press(&console.form, {Qt::Key_F11});
    QCOMPARE(int(console.form.state().RtcMode[3]), 1);
}

// Per clock: the display box, RTC and Stoper, the one-shot request.
void TstKeys::clockPanelActions() {
    ConnectedConsole console;
    ConsolePreferences chosen = console.form.preferences();
    QVERIFY(chosen.keys.assign(QStringLiteral("display2"), QKeyCombination(Qt::ControlModifier, Qt::Key_D))
                .isEmpty());
    QVERIFY(chosen.keys.assign(QStringLiteral("rtc2"), QKeyCombination(Qt::ControlModifier, Qt::Key_R))
                .isEmpty());
    QVERIFY(chosen.keys.assign(QStringLiteral("stopwatch2"), QKeyCombination(Qt::ControlModifier, Qt::Key_S))
                .isEmpty());
    QVERIFY(chosen.keys.assign(QStringLiteral("request2"), QKeyCombination(Qt::ControlModifier, Qt::Key_Q))
                .isEmpty());
    console.form.applyPreferences(chosen);
    auto* active = clockControl<QCheckBox>(console.form, "Z%1boxActiv", 2);
    if (!active->isChecked())
        active->click();
    auto* display = control<QCheckBox>(console.form, "W2Box");
    const bool off = display->isChecked();
    press(&console.form, {Qt::Key_D, Qt::ControlModifier});
    QCOMPARE(display->isChecked(), !off);
    press(&console.form, {Qt::Key_R, Qt::ControlModifier});
    QCOMPARE(int(console.form.state().RtcMode[2]), 1);
    press(&console.form, {Qt::Key_S, Qt::ControlModifier});
    QCOMPARE(int(console.form.state().RtcMode[2]), 0);
    console.form.state().DblClickRequest[2] = 0;
    press(&console.form, {Qt::Key_Q, Qt::ControlModifier});
    QCOMPARE(int(console.form.state().DblClickRequest[2]), 1);
}

void TstKeys::decimalKeyOfEitherLayout_data() {
    QTest::addColumn<Qt::Key>("assigned");
    QTest::addColumn<Qt::Key>("pressed");
    QTest::newRow("assigned on a Polish layout, pressed on an English one")
        << Qt::Key_Comma << Qt::Key_Period;
    QTest::newRow("assigned on an English layout, pressed on a Polish one")
        << Qt::Key_Period << Qt::Key_Comma;
    QTest::newRow("Polish on both") << Qt::Key_Comma << Qt::Key_Comma;
}

void TstKeys::decimalKeyOfEitherLayout() {
    QFETCH(Qt::Key, assigned);
    QFETCH(Qt::Key, pressed);
    ConnectedConsole console;
    ConsolePreferences chosen = console.form.preferences();
    QVERIFY(
        chosen.keys.assign(QStringLiteral("stop"), QKeyCombination(Qt::KeypadModifier, assigned)).isEmpty());
    console.form.applyPreferences(chosen);
    const QString character = pressed == Qt::Key_Comma ? QStringLiteral(",") : QStringLiteral(".");
    press(&console.form, {pressed, Qt::KeypadModifier, character});
    QCOMPARE(console.form.state().PendingCommand, StopCommand);
    // The main row's comma and full stop are other keys.
    console.form.state().PendingCommand = NoCommand;
    press(&console.form, {pressed, Qt::NoModifier, character});
    QCOMPARE(console.form.state().PendingCommand, NoCommand);
}

// The console started again in the same home, after the first has let go of the line.
static std::unique_ptr<TForm1> restart(ConnectedConsole& console) {
    control<QPushButton>(console.form, "Button2")->click();
    auto form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(console.devices));
    control<QTimer>(*form, "Timer")->stop();
    control<QPushButton>(*form, "Button_polacz")->click();
    return form->isConnected() ? std::move(form) : nullptr;
}

// A key given in the preferences file is the action's key in the next run; the default it
// replaced is no longer, and a cleared action stays without keys.
void TstKeys::rebindingSurvivesARestart() {
    ConnectedConsole console;
    ConsolePreferences chosen;
    chosen.keys.clear(QStringLiteral("start"));
    QVERIFY(chosen.keys.assign(QStringLiteral("start"), QKeyCombination(Qt::Key_F9)).isEmpty());
    chosen.keys.clear(QStringLiteral("target0"));
    QVERIFY(chosen.keys.assign(QStringLiteral("preset10"), QKeyCombination(Qt::KeypadModifier, Qt::Key_Comma))
                .isEmpty());
    Preferences().saveValues(consolePreferenceValues(chosen));

    const auto form = restart(console);
    QVERIFY(form);
    QCOMPARE(form->preferences().keys, chosen.keys);
    press(form.get(), {Qt::Key_F5});
    QCOMPARE(form->state().PendingCommand, NoCommand);
    press(form.get(), {Qt::Key_F9});
    QCOMPARE(form->state().PendingCommand, StartCommand);
    QCOMPARE(form->preferences().keys.actionOf(QKeyCombination(Qt::KeypadModifier, Qt::Key_0)), QString());
    press(form.get(), {Qt::Key_Period, Qt::KeypadModifier, QStringLiteral(".")});
    QCOMPARE(control<QLineEdit>(*form, "Medit")->text(), QStringLiteral("10"));
}

// The editor: a key taken for the chosen action, a clash refused naming the holder, an action
// cleared, OK saving; the next run has the keys; "Przywróć domyślne" brings the defaults back.
void TstKeys::editorAssignsClearsAndSaves() {
    ConnectedConsole console;
    const auto rowOf = [](const char* id) {
        for (int row = 0; row < int(keyActions().size()); ++row)
            if (keyActions()[row].id == QLatin1String(id))
                return row;
        return -1;
    };
    {
        const std::unique_ptr<PreferencesWindow> window = console.form.preferencesWindow();
        window->show();
        auto* table = control<QTableWidget>(*window, "keysTable");
        auto* assign = control<QPushButton>(*window, "assignButton");
        QCOMPARE(table->item(rowOf("stop"), 1)->text(), QStringLiteral("F6"));
        table->setCurrentCell(rowOf("stop"), 0);
        assign->click();
        QCOMPARE(window->assigning(), QStringLiteral("stop"));
        press(table, {Qt::Key_F5});
        QCOMPARE(console.prompts.boxes(),
                 QStringList{
                     QStringLiteral("error: Klawisz F5 jest już przypisany do czynności „Stoper: START”.")});
        QCOMPARE(window->assigning(), QString());
        QCOMPARE(table->item(rowOf("stop"), 1)->text(), QStringLiteral("F6"));
        assign->click();
        press(table, {Qt::Key_Control, Qt::ControlModifier}); // a modifier alone waits for its key
        press(table, {Qt::Key_F9, Qt::ControlModifier});
        QCOMPARE(table->item(rowOf("stop"), 1)->text(), QStringLiteral("F6, Ctrl+F9"));
        // Esc gives up, and the window stays open.
        assign->click();
        press(table, {Qt::Key_Escape});
        QCOMPARE(window->assigning(), QString());
        QVERIFY(window->isVisible());
        table->setCurrentCell(rowOf("start"), 0);
        control<QPushButton>(*window, "clearButton")->click();
        QCOMPARE(table->item(rowOf("start"), 1)->text(), QString());
        window->accept();
        QCOMPARE(window->result(), int(QDialog::Accepted));
    }
    const auto form = restart(console);
    QVERIFY(form);
    press(form.get(), {Qt::Key_F5});
    QCOMPARE(form->state().PendingCommand, NoCommand);
    press(form.get(), {Qt::Key_F9, Qt::ControlModifier});
    QCOMPARE(form->state().PendingCommand, StopCommand);

    const std::unique_ptr<PreferencesWindow> window = form->preferencesWindow();
    control<QPushButton>(*window, "defaultsButton")->click();
    QCOMPARE(window->chosen().keys, KeyBindings::defaults());
    QCOMPARE(control<QTableWidget>(*window, "keysTable")->item(rowOf("start"), 1)->text(),
             QStringLiteral("F5"));
}

void TstKeys::clashIsRefused() {
    KeyBindings keys = KeyBindings::defaults();
    const KeyBindings before = keys;
    QCOMPARE(keys.assign(QStringLiteral("stop"), QKeyCombination(Qt::Key_F5)), QStringLiteral("start"));
    QCOMPARE(keys, before);
    QCOMPARE(keyClashText(QKeyCombination(Qt::Key_F5), QStringLiteral("start")),
             QStringLiteral("Klawisz F5 jest już przypisany do czynności „Stoper: START”."));
    // The decimal key is one key whichever character it gives.
    QVERIFY(
        keys.assign(QStringLiteral("stop"), QKeyCombination(Qt::KeypadModifier, Qt::Key_Comma)).isEmpty());
    QCOMPARE(keys.assign(QStringLiteral("set"), QKeyCombination(Qt::KeypadModifier, Qt::Key_Period)),
             QStringLiteral("stop"));
    // Its own key again is no clash.
    QCOMPARE(keys.assign(QStringLiteral("start"), QKeyCombination(Qt::Key_F5)), QString());
    QCOMPARE(keys.keys(QStringLiteral("start")).size(), 1);
}

// A session without an X server (here Qt's offscreen platform, as under Wayland) takes no key
// from the desktop: the option, on in the file, shows off and greyed with the reason beside it, is
// kept on in the file when the window is saved, and the log says the keys act in the window only,
// where they still act.
void TstKeys::outsideWindowWhereTheSessionCannot() {
    ConnectedConsole console;
    ConsolePreferences chosen;
    chosen.keysOutsideWindow = true;
    Preferences().saveValues(consolePreferenceValues(chosen));
    const auto form = restart(console);
    QVERIFY(form);
    QVERIFY(form->preferences().keysOutsideWindow);
    const QString reason = form->globalHotKeys().unavailableReason();
    QVERIFY2(reason.contains(QStringLiteral("„offscreen”")), qPrintable(reason));
    const QString told =
        QStringLiteral("Klawisze START/STOP/USTAW/ZERUJ działają tylko w oknie konsoli. ") + reason;
    QVERIFY(
        std::any_of(eventLog().entries().cbegin(), eventLog().entries().cend(), [&](const LogEntry& entry) {
            return entry.kind == EventKind::KeysOutsideWindow && entry.text == told;
        }));
    QCOMPARE(form->hotKeyRefusals(), QStringList());
    {
        const std::unique_ptr<PreferencesWindow> window = form->preferencesWindow();
        auto* box = control<QCheckBox>(*window, "outsideWindowBox");
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
        window->show();
        QVERIFY(!control<QLabel>(*window, "outsideWindowStatus")->isHidden());
        QCOMPARE(control<QLabel>(*window, "outsideWindowStatus")->text(), reason);
        window->accept();
    }
    QVERIFY(readConsolePreferences(Preferences()).keysOutsideWindow);
    press(form.get(), {Qt::Key_F5});
    QCOMPARE(form->state().PendingCommand, StartCommand);
}

CZAS_TEST_MAIN(TstKeys)
#include "tst_keys.moc"
