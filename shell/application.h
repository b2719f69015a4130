#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application: every failure that a handler lets out, from any window or event, is caught
// here and handed to the one failure handler, so that no failure crosses the event loop. Qt's own
// texts speak Polish from its creation (qttranslation.h), and every window is kept on the screen
// as it is shown (windowplace.h).
class CzasApplication : public QApplication {
public:
    using FailureHandler = std::function<void(const std::exception&)>;

    CzasApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The main window installs its handler as the first step of its creation.
    static void setFailureHandler(FailureHandler handler);
    // Hands a failure to the handler in force (or reports it in a plain error box when none is).
    static void handleFailure(const std::exception& failure);

    // Runs `step`, handing whatever it throws to the failure handler, as happens to a failure in
    // an event; true when it ran through. For what runs before the event loop: the windows'
    // creation at start-up, which goes on after a failure as it would after one in an event.
    template <typename Step> static bool reportFailures(Step&& step) {
        try {
            step();
            return true;
        } catch (const std::exception& failure) {
            handleFailure(failure);
        } catch (...) {
            handleUnknownFailure();
        }
        return false;
    }

private:
    static void handleUnknownFailure();
};
