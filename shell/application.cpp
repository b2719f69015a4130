#include "shell/application.h"

#include "shell/prompts.h"
#include "shell/qttranslation.h"
#include "shell/windowplace.h"

#include <QWidget>

#include <stdexcept>

namespace {
CzasApplication::FailureHandler& handlerSlot() {
    static CzasApplication::FailureHandler handler;
    return handler;
}
} // namespace

CzasApplication::CzasApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installQtTranslation(*this);
}

bool CzasApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    const auto handle = [&] { reportFailures([&] { handled = QApplication::notify(receiver, event); }); };
    auto* window =
        event->type() == QEvent::Show && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr;
    if (!window || !window->isWindow() ||
        (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)) {
        handle();
        return handled;
    }
    // Once a window has taken the place it wants as it is shown (and before the window system
    // puts it on screen), it is kept on the screen. Whether it survived its own showing is
    // watched through its destroyed() signal rather than a QPointer: a guard made here would be
    // the one Qt's accessibility cache later shares and never gives back.
    bool gone = false;
    const auto watch = connect(window, &QObject::destroyed, this, [&gone] { gone = true; });
    handle();
    if (!gone) {
        disconnect(watch);
        keepOnScreen(window);
    }
    return handled;
}

void CzasApplication::setFailureHandler(FailureHandler handler) {
    handlerSlot() = std::move(handler);
}

void CzasApplication::handleFailure(const std::exception& failure) {
    try {
        if (handlerSlot())
            handlerSlot()(failure);
        else
            showError(QString::fromStdString(failure.what()));
    } catch (const std::exception& secondary) {
        // A failure while reporting one (a port that fails again while disconnecting) is
        // reported plainly, never rethrown into the event loop.
        showError(QString::fromStdString(secondary.what()));
    }
}

void CzasApplication::handleUnknownFailure() {
    handleFailure(std::runtime_error("Nieznany błąd"));
}
