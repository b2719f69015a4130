#include "shell/application.h"

#include "shell/prompts.h"
#include "shell/qttranslation.h"
#include "shell/windowplace.h"

#include <QPointer>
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
    const bool shown = event->type() == QEvent::Show && receiver->isWidgetType();
    const QPointer<QObject> alive(receiver);
    bool handled = false;
    reportFailures([&] { handled = QApplication::notify(receiver, event); });
    // Once a window has taken the place it wants as it is shown (and before the window system
    // puts it on screen), it is kept on the screen.
    if (shown && alive) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            keepOnScreen(widget);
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
