#include "console/keyboardcontrol.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

KeyboardControl::KeyboardControl(QWidget* window, Trigger trigger)
    : QObject(window), window_(window), trigger_(std::move(trigger)) {
    qApp->installEventFilter(this);
}

KeyboardControl::~KeyboardControl() {
    qApp->removeEventFilter(this);
}

bool KeyboardControl::typesInto(const QWidget* focus, const QKeyEvent& key) {
    if (key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35)
        return false;
    const bool textBox =
        qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
        (qobject_cast<const QComboBox*>(focus) && static_cast<const QComboBox*>(focus)->isEditable());
    if (!textBox)
        return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool KeyboardControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination combination(key->modifiers(), Qt::Key(key->key()));
    if (!isAssignableKey(combination) || takenElsewhere_.contains(normalizedKey(combination)))
        return false;
    const QString action = bindings_.actionOf(combination);
    if (action.isEmpty())
        return false;
    // The focus decides, not the widget the event has reached on its way up to the window: a key
    // that a text box takes is the box's wherever it goes next.
    QWidget* focus = QApplication::focusWidget();
    if (typesInto(focus && focus->window() == window_ ? focus : widget, *key))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is the action's: no shortcut of a control takes it first.
        event->accept();
        return true;
    }
    // Held down: the first press set the action off, its repeats do nothing.
    if (!key->isAutoRepeat())
        trigger_(action, combination);
    return true;
}
