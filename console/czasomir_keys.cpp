// The main window's side of the keys: an action set off by a key presses its control, and the
// stopwatch command last sent is shown in the menu bar's corner.
#include "console/czasomir.h"

#include "console/clockpanel.h"
#include "console/keyactions.h"
#include "console/keyboardcontrol.h"
#include "console/stopwatchpanel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QTime>
#include <QTimer>

namespace {
// How long a control set off by a key shows pressed: long enough to be seen from the floor.
constexpr int FlashMs = 150;
} // namespace

void TForm1::buildKeys() {
    keyboard_ = new KeyboardControl(
        this, [this](const QString& action, QKeyCombination key) { triggerKeyAction(action, key); });
    keyboard_->setObjectName(QStringLiteral("keyboardControl"));
    lastCommandLabel = new QLabel(menuBar());
    lastCommandLabel->setObjectName(QStringLiteral("lastCommandLabel"));
    menuBar()->setCornerWidget(lastCommandLabel, Qt::TopRightCorner);
}

void TForm1::triggerKeyAction(const QString& id, QKeyCombination key) {
    const KeyAction* action = findKeyAction(id);
    if (!action)
        return;
    QWidget* scope = action->clock ? static_cast<QWidget*>(panels_[action->clock]) : Panel1;
    QWidget* control = scope->findChild<QWidget*>(action->objectName);
    if (!control || !control->isEnabled() || !control->isVisibleTo(this))
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
        flash(button);
    } else {
        // The time display: a double click on it asks the clock once.
        panels_[action->clock]->ZnczasDblClick();
    }
    // A stopwatch command or preset waits for the next tick; a target or a clock's control does not.
    const bool command = action->clock == 0 && !action->id.startsWith(QLatin1String("target"));
    if (command) {
        pendingKey_ = keyText(key);
        lastCommandLabel->setText(
            QStringLiteral("%1: %2 — czeka na wysłanie").arg(pendingKey_, action->name));
    }
}

void TForm1::flash(QAbstractButton* button) {
    button->setDown(true);
    QTimer::singleShot(FlashMs, button, [button] { button->setDown(false); });
}

void TForm1::showCommandSent(PendingCommandValue command, const StopwatchInputs& stopwatch) {
    QString what;
    switch (command) {
    case NoCommand:
        return;
    case StartCommand:
        what = QStringLiteral("START");
        break;
    case StopCommand:
        what = QStringLiteral("STOP");
        break;
    case SetCommand:
        what = QStringLiteral("USTAW %1:%2").arg(stopwatch.minutes, stopwatch.seconds);
        break;
    }
    const QString to = stopwatch.target == 0 ? QStringLiteral("wszystkie zegary")
                                             : QStringLiteral("zegar %1").arg(stopwatch.target);
    const QString from = pendingKey_.isEmpty() ? QString() : QStringLiteral(" (klawisz %1)").arg(pendingKey_);
    pendingKey_.clear();
    lastCommandLabel->setText(
        QStringLiteral("%1 → %2%3: wysłano %4")
            .arg(what, to, from, QTime::currentTime().toString(QStringLiteral("HH:mm:ss,zzz"))));
}

QString TForm1::lastCommandStatus() const {
    return lastCommandLabel->text();
}
