// The main window's side of the keys: an action set off by a key presses its control, and the
// stopwatch command last sent is shown in the menu bar's corner.
#include "console/czasomir.h"

#include "console/clockpanel.h"
#include "console/globalhotkeys.h"
#include "console/keyactions.h"
#include "console/keyboardcontrol.h"
#include "console/stopwatchpanel.h"
#include "eventlog/eventlog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>

#include <algorithm>

namespace {
// How long a control set off by a key shows pressed: long enough to be seen from the floor.
constexpr int FlashMs = 150;
} // namespace

void TForm1::buildKeys() {
    keyboard_ = new KeyboardControl(
        this, [this](const QString& action, QKeyCombination key) { triggerKeyAction(action, key); });
    keyboard_->setObjectName(QStringLiteral("keyboardControl"));
    hotKeys_ = makeSystemGlobalHotKeys();
    connect(hotKeys_.get(), &GlobalHotKeys::pressed, this, &TForm1::triggerKeyAction);
    lastCommandLabel = new QLabel(menuBar());
    lastCommandLabel->setObjectName(QStringLiteral("lastCommandLabel"));
    menuBar()->setCornerWidget(lastCommandLabel, Qt::TopRightCorner);
    // Each command the stopwatch panel's buttons record remembers whether a key clicked it: a click
    // of the mouse after a key, before the tick, is the mouse's command.
    for (QPushButton* button : Panel1->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, [this, button] {
            pendingKey_ = keyClicking_;
            if (!keyClicking_.isEmpty())
                lastCommandLabel->setText(
                    QStringLiteral("%1: %2 — czeka na wysłanie").arg(keyClicking_, button->text()));
        });
}

void TForm1::applyHotKeys() {
    QList<HotKey> wanted;
    if (preferences_.keysOutsideWindow)
        for (const QString& action : stopwatchCommandActions())
            for (const QKeyCombination key : preferences_.keys.keys(action))
                wanted.append({action, key});
    hotKeyRefusals_.clear();
    if (wanted.isEmpty() || !hotKeys_->available()) {
        releaseHotKeys();
        if (!wanted.isEmpty())
            eventLog().add(
                EventKind::KeysOutsideWindow,
                QStringLiteral("Klawisze START/STOP/USTAW/ZERUJ działają tylko w oknie konsoli. ") +
                    hotKeys_->unavailableReason());
        return;
    }
    const QList<HotKeyRefusal> refused = hotKeys_->take(wanted);
    QList<QKeyCombination> taken;
    for (const HotKey& hotKey : std::as_const(wanted))
        if (std::none_of(refused.cbegin(), refused.cend(),
                         [&](const HotKeyRefusal& refusal) { return refusal.hotKey.key == hotKey.key; }))
            taken.append(hotKey.key);
    keyboard_->setKeysTakenElsewhere(taken);
    for (const HotKeyRefusal& refusal : refused) {
        hotKeyRefusals_.append(hotKeyRefusalText(refusal));
        eventLog().add(EventKind::KeysOutsideWindow, hotKeyRefusals_.last());
    }
}

void TForm1::releaseHotKeys() {
    hotKeys_->releaseAll();
    keyboard_->setKeysTakenElsewhere({});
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
        keyClicking_ = keyText(key);
        button->click();
        keyClicking_.clear();
        flash(button);
    } else {
        // The time display: a double click on it asks the clock once.
        panels_[action->clock]->ZnczasDblClick();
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
