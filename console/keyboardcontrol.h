#pragma once

#include "console/keyactions.h"

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Takes the keys pressed in one window (the main window) before its controls do, and sets off the
// action each key is bound to. A key that types into the text box with the focus types there and
// does nothing else, unless it is a function key; a key held down sets off its action once (the
// system's repeats of it are swallowed); a key bound to nothing goes on to the controls as before.
class KeyboardControl : public QObject {
    Q_OBJECT
public:
    using Trigger = std::function<void(const QString& action, QKeyCombination key)>;

    // Watches the keys of `window` for as long as this lives.
    KeyboardControl(QWidget* window, Trigger trigger);
    ~KeyboardControl() override;

    void setBindings(const KeyBindings& bindings) { bindings_ = bindings; }
    const KeyBindings& bindings() const { return bindings_; }
    // Keys taken from the whole desktop (globalhotkeys.h), which set off their actions from there:
    // left alone here, so that no press sets an action off twice.
    void setKeysTakenElsewhere(const QList<QKeyCombination>& keys) { takenElsewhere_ = keys; }

    // Whether `key` typed in `focus` goes into it as text: a text box taking a printable character
    // without Ctrl, Alt or Meta. Function keys never do.
    static bool typesInto(const QWidget* focus, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Trigger trigger_;
    KeyBindings bindings_;
    QList<QKeyCombination> takenElsewhere_;
};
