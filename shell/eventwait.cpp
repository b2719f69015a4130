#include "shell/eventwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QScopeGuard>

void waitForEvents(const std::function<bool()>& arrived) {
    // What was posted meanwhile may be what is awaited: then there is nothing to sleep for.
    QCoreApplication::sendPostedEvents();
    if (arrived())
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // Woken once: a modal loop nested in a handler meanwhile would otherwise be woken each time it
    // is about to sleep, and spin.
    bool woken = false;
    const QMetaObject::Connection beforeSleep =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [&] {
            if (woken || !arrived())
                return;
            woken = true;
            dispatcher->wakeUp();
        });
    // Also should a handler's failure come through here: the connection refers to this frame.
    const auto done = qScopeGuard([&] { QObject::disconnect(beforeSleep); });
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
