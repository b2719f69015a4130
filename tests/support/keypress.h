#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

// One key as the operator presses it; `repeats` adds the system's repeats of it before its release.
struct Press {
    Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
          int repeats = 0)
        : key(key), modifiers(modifiers), text(text), repeats(repeats) {}
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    int repeats;
};
using Presses = QList<Press>;
inline Press numPad(int digit) {
    return {Qt::Key(Qt::Key_0 + digit), Qt::KeypadModifier, QString::number(digit)};
}

// The key goes to `to` as the system delivers it: first offered to shortcuts, then pressed; each
// repeat is a press marked as one, 40 ms after the last (a held key spans several ticks); then the
// release.
inline void press(QWidget* to, const Press& key) {
    const auto send = [to, &key](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, key.key, key.modifiers, key.text, repeat);
        if (type == QEvent::ShortcutOverride) {
            event.ignore();
            QApplication::sendEvent(to, &event);
            return event.isAccepted();
        }
        QApplication::sendEvent(to, &event);
        return true;
    };
    for (int i = 0; i <= key.repeats; ++i) {
        if (i > 0)
            QTest::qWait(40);
        send(QEvent::ShortcutOverride, i > 0);
        send(QEvent::KeyPress, i > 0);
    }
    send(QEvent::KeyRelease, false);
}
