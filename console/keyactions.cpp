/*
 * Builds the fixed list of actions that keys can set off, and the bindings of keys to those
 * actions, read from and written to the preferences. makeActions fills a static list once, in the
 * editor's order: the stopwatch commands, the targets, the presets, then four controls per clock.
 * Every key goes through normalizedKey before it is stored, looked up or compared, so the pad's
 * decimal key is one key whether Qt reports it as a comma or a period. KeyBindings keeps each key
 * under at most one action.
 */
#include "console/keyactions.h"

#include "bus/clocks.h"
#include "shell/preferences.h"

#include <QKeySequence>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The prefix of each action's preferences key, used both when reading and when saving.
constexpr char KeysGroup[] = "keys/";

// The presets' minutes, as the stopwatch panel's buttons offer them left to right.
constexpr std::pair<int, const char*> Presets[] = {
    {1, "Button1"},   {3, "Button7"},   {4, "Button8"},   {6, "Button9"},   {8, "Button10"},
    {10, "Button12"}, {15, "Button13"}, {20, "Button16"}, {30, "Button14"}, {60, "Button15"},
};

// Ids carry the same numbers as the names, so "target3" is clock 3's target and "preset15" the
// 15-minute preset. The stopwatch panel's actions keep clock 0.
QList<KeyAction> makeActions() {
    QList<KeyAction> actions{
        {QStringLiteral("start"), QStringLiteral("Stoper: START"), QStringLiteral("Button3")},
        {QStringLiteral("stop"), QStringLiteral("Stoper: STOP"), QStringLiteral("Button4")},
        {QStringLiteral("set"), QStringLiteral("Stoper: USTAW"), QStringLiteral("Button5")},
        {QStringLiteral("zero"), QStringLiteral("Stoper: ZERUJ"), QStringLiteral("Button11")},
        {QStringLiteral("target0"), QStringLiteral("Cel: wszystkie zegary (W)"), QStringLiteral("Z1_4")},
    };
    // Target 0 is listed above; this loop adds targets 1..ClockCount.
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        actions.append({QStringLiteral("target%1").arg(clock), QStringLiteral("Cel: zegar %1").arg(clock),
                        QStringLiteral("Z%1b").arg(clock)});
    for (const auto& [minutes, button] : Presets)
        actions.append({QStringLiteral("preset%1").arg(minutes), QStringLiteral("Stoper: %1 m").arg(minutes),
                        QLatin1String(button)});
    // Each clock adds its four actions together (display, rtc, stopwatch, request), each carrying
    // the clock's number.
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        // The display-off box of clock 1 is spelt W1box, the others W2Box..W4Box.
        const QString displayBox = clock == 1 ? QStringLiteral("W1box") : QStringLiteral("W%1Box").arg(clock);
        actions.append({QStringLiteral("display%1").arg(clock),
                        QStringLiteral("Zegar %1: wyłącz lub włącz wyświetlacz").arg(clock), displayBox,
                        clock});
        actions.append({QStringLiteral("rtc%1").arg(clock), QStringLiteral("Zegar %1: RTC").arg(clock),
                        QStringLiteral("BtnZ%1").arg(clock), clock});
        actions.append({QStringLiteral("stopwatch%1").arg(clock),
                        QStringLiteral("Zegar %1: Stoper").arg(clock), QStringLiteral("BtnS%1").arg(clock),
                        clock});
        actions.append({QStringLiteral("request%1").arg(clock),
                        QStringLiteral("Zegar %1: odczyt jednorazowy").arg(clock),
                        QStringLiteral("Z%1czas").arg(clock), clock});
    }
    return actions;
}

} // namespace

// Built on the first call and kept for the program's whole run, so the pointers findKeyAction
// returns stay valid.
const QList<KeyAction>& keyActions() {
    static const QList<KeyAction> actions = makeActions();
    return actions;
}

const QStringList& stopwatchCommandActions() {
    static const QStringList actions{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("set"),
                                     QStringLiteral("zero")};
    return actions;
}

// A linear search by id that returns a pointer into the static list, or nullptr for an id the list
// lacks.
const KeyAction* findKeyAction(const QString& id) {
    for (const KeyAction& action : keyActions())
        if (action.id == id)
            return &action;
    return nullptr;
}

// Only the pad's comma changes: Num+, becomes Num+. with the same modifiers. Every other key,
// including the main block's comma, comes back unchanged.
QKeyCombination normalizedKey(QKeyCombination key) {
    if ((key.keyboardModifiers() & Qt::KeypadModifier) && key.key() == Qt::Key_Comma)
        return QKeyCombination(key.keyboardModifiers(), Qt::Key_Period);
    return key;
}

// Refuses a modifier or lock key alone, Key_unknown, and a zero key, which is what the unused
// slots of a saved sequence hold.
bool isAssignableKey(QKeyCombination key) {
    switch (key.key()) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return false;
    default:
        return int(key.key()) != 0;
    }
}

QString keyText(QKeyCombination key) {
    // Normalizing first makes Num+, and Num+. give the same text under one locale.
    key = normalizedKey(key);
    // The decimal key shows the character this PC's layout gives it.
    if ((key.keyboardModifiers() & Qt::KeypadModifier) && key.key() == Qt::Key_Period &&
        QLocale().decimalPoint() == QStringLiteral(","))
        key = QKeyCombination(key.keyboardModifiers(), Qt::Key_Comma);
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Clearing every action first puts each id in the map with an empty list. operator== compares the
// maps, so without this a default set would differ from the same keys read back by
// readKeyBindings, which also clears every id.
KeyBindings KeyBindings::defaults() {
    KeyBindings bindings;
    for (const KeyAction& action : keyActions())
        bindings.clear(action.id);
    bindings.keys_[QStringLiteral("start")] = {QKeyCombination(Qt::Key_F5)};
    bindings.keys_[QStringLiteral("stop")] = {QKeyCombination(Qt::Key_F6)};
    bindings.keys_[QStringLiteral("set")] = {QKeyCombination(Qt::Key_F7)};
    bindings.keys_[QStringLiteral("zero")] = {QKeyCombination(Qt::Key_F8)};
    // Target t gets pad digit t: for t = 3, Key_0 + 3 is Key_3 with the keypad modifier, Num+3.
    for (int target = 0; target <= bus::ClockCount; ++target)
        bindings.keys_[QStringLiteral("target%1").arg(target)] = {
            QKeyCombination(Qt::KeypadModifier, Qt::Key(Qt::Key_0 + target))};
    return bindings;
}

QList<QKeyCombination> KeyBindings::keys(const QString& action) const {
    return keys_.value(action);
}

// Scans the actions in id order, as the QMap keeps them. assign keeps each key under a single
// action, so the first hit is the only one.
QString KeyBindings::actionOf(QKeyCombination key) const {
    key = normalizedKey(key);
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it)
        if (it.value().contains(key))
            return it.key();
    return {};
}

// The key is normalized before the clash test, so Num+, clashes with a held Num+. An action that
// already holds the key gets an empty result and no change, so a key never takes two slots. At
// MostKeys the oldest key goes: keys A, B, C, D given E become B, C, D, E.
QString KeyBindings::assign(const QString& action, QKeyCombination key) {
    key = normalizedKey(key);
    const QString holder = actionOf(key);
    if (!holder.isEmpty())
        return holder == action ? QString() : holder;
    QList<QKeyCombination>& keys = keys_[action];
    if (keys.size() == MostKeys)
        keys.removeFirst();
    keys.append(key);
    return {};
}

// Leaves an empty list rather than removing the id, so the id stays present for operator==.
void KeyBindings::clear(const QString& action) {
    keys_[action].clear();
}

KeyBindings readKeyBindings(const Preferences& preferences) {
    KeyBindings bindings;
    const KeyBindings defaults = KeyBindings::defaults();
    // Read first which actions the file names, so that a default key given elsewhere in the file
    // is no clash with itself.
    for (const KeyAction& action : keyActions())
        bindings.clear(action.id);
    // These are the actions absent from the file. Their defaults go in only after every saved key,
    // so a default already saved under another action is refused by assign and the saved binding
    // wins. assign's refusals are ignored here.
    QList<const KeyAction*> keptDefaults;
    for (const KeyAction& action : keyActions()) {
        // An invalid value means the entry is absent. An empty string parses to an empty sequence
        // and leaves the action cleared.
        const QVariant saved = preferences.value(QLatin1String(KeysGroup) + action.id);
        if (!saved.isValid()) {
            keptDefaults.append(&action);
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(saved.toString(), QKeySequence::PortableText);
        for (int i = 0; i < sequence.count(); ++i)
            if (isAssignableKey(sequence[i]))
                bindings.assign(action.id, sequence[i]);
    }
    for (const KeyAction* action : keptDefaults)
        for (const QKeyCombination key : defaults.keys(action->id))
            bindings.assign(action->id, key);
    return bindings;
}

QVariantMap keyBindingValues(const KeyBindings& bindings) {
    QVariantMap values;
    for (const KeyAction& action : keyActions()) {
        const QList<QKeyCombination> keys = bindings.keys(action.id);
        // QKeySequence takes four keys, and unused slots stay zero, which the portable text leaves
        // out. std::copy needs at most MostKeys keys, which assign keeps by dropping the oldest.
        QKeyCombination four[KeyBindings::MostKeys];
        std::fill(std::begin(four), std::end(four), QKeyCombination::fromCombined(0));
        std::copy(keys.cbegin(), keys.cend(), four);
        values.insert(QLatin1String(KeysGroup) + action.id,
                      QKeySequence(four[0], four[1], four[2], four[3]).toString(QKeySequence::PortableText));
    }
    return values;
}

QString keyClashText(QKeyCombination key, const QString& holder) {
    // Names the holder by its operator name, or by the bare id when it is not in the list. keyText
    // shows the pad's decimal key as this locale types it.
    const KeyAction* action = findKeyAction(holder);
    return QStringLiteral("Klawisz %1 jest już przypisany do czynności „%2”.")
        .arg(keyText(key), action ? action->name : holder);
}
