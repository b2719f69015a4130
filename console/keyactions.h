#pragma once

#include <QKeyCombination>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Preferences;

// The operator's match actions that keys can set off, each the same as one control of the main
// window: the stopwatch panel's commands, targets and presets, and per clock the display's box,
// "RTC", "Stoper" and the one-shot request (a double click on the time). An action is named by an
// id of its own ("start", "target0", "preset10", "rtc2", ...), which is also its key in the
// preferences file ("keys/start").
struct KeyAction {
    QString id;
    QString name;       // in the operator's words, for the editor and the messages
    QString objectName; // the control it presses (Button3, Z1b, W2Box, BtnZ3, Z4czas)
    int clock = 0;      // 1..ClockCount for a clock panel's control, 0 for the stopwatch panel's
};

// The actions whose keys may also act while another program has the focus: the four stopwatch
// commands, START, STOP, USTAW and ZERUJ.
const QStringList& stopwatchCommandActions();
// Every action, in the order the editor lists them.
const QList<KeyAction>& keyActions();
// The action with `id`, or nullptr.
const KeyAction* findKeyAction(const QString& id);

// A key as an action's key: the numeric pad's decimal key is one key whichever character the
// layout gives it ("," on a Polish layout, "." elsewhere), so either stands for both.
QKeyCombination normalizedKey(QKeyCombination key);
// Whether a key with these modifiers can be an action's key at all: not a modifier alone, not
// unknown.
bool isAssignableKey(QKeyCombination key);
// The key in the operator's words, as this PC's layout names it ("F5", "Num+1", "Num+,").
QString keyText(QKeyCombination key);

// The keys of each action. Each key sets off at most one action.
class KeyBindings {
public:
    // Function keys for the four stopwatch commands (F5 START, F6 STOP, F7 USTAW, F8 ZERUJ), the
    // numeric pad's digits for the targets (0 for "W", 1..4 for the clocks); nothing else.
    static KeyBindings defaults();
    // An action keeps at most this many keys; a further key takes the place of its oldest.
    static constexpr int MostKeys = 4;

    QList<QKeyCombination> keys(const QString& action) const;
    // The action `key` sets off; empty when none.
    QString actionOf(QKeyCombination key) const;
    // Gives `key` to `action` beside its other keys. Refused while another action holds the key:
    // returns that action's id, and nothing changes; empty when assigned (or already the action's).
    QString assign(const QString& action, QKeyCombination key);
    // The action keeps no key.
    void clear(const QString& action);

    bool operator==(const KeyBindings&) const = default;

private:
    QMap<QString, QList<QKeyCombination>> keys_;
};

// The keys as the preferences file holds them, under "keys/<id>": the keys' portable names as a
// key sequence of up to four ("F5", "Num+1, Ctrl+S"), empty for an action cleared by the operator. An
// action missing from the file keeps its default keys; a name that is no key, or a key another
// action read earlier holds, is left out.
KeyBindings readKeyBindings(const Preferences& preferences);
// The values to save, by key: every action, so that a cleared one stays cleared.
QVariantMap keyBindingValues(const KeyBindings& bindings);

// The message when `key` cannot go to an action because `holder` has it.
QString keyClashText(QKeyCombination key, const QString& holder);
