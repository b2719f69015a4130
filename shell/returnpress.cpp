/*
 * Makes a push button click on Return or keypad Enter through an event filter that the button
 * owns, and keeps the button from acting as the window's default.
 */
#include "shell/returnpress.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {
class ReturnPress : public QObject {
public:
    explicit ReturnPress(QPushButton* button) : QObject(button), button_(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // A held key presses once.
        if (!key->isAutoRepeat() && button_->isEnabled())
            button_->click();
        // Consumed even when nothing is clicked, so neither a repeat nor a disabled button passes
        // the key on.
        return true;
    }

private:
    QPushButton* button_;
};
} // namespace

void pressOnReturn(QPushButton* button) {
    button->setAutoDefault(false);
    button->installEventFilter(new ReturnPress(button));
}
