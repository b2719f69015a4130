#include "console/czasomir.h"
#include "console/pomoc.h"
#include "eventlog/eventlog.h"
#include "link/jakiecomy.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "settings/userfolders.h"
#include "shell/application.h"
#include "shell/endrequest.h"
#include "shell/runningmark.h"

#include <QScopeGuard>

#include <memory>

int main(int argc, char* argv[]) {
    // From the first moment to the last, the installer can tell that a console runs.
    RunningMark running;
    CzasApplication app(argc, argv);
    // The event log in its daily files, from the start (a damaged preferences file is recorded as
    // the main window is made) to the end (the disconnect as it closes); the windows go before it.
    EventLog log(eventLogFolder());
    setEventLog(&log);
    const auto logInForce = qScopeGuard([] { setEventLog(nullptr); });
    // Ended by the system (kill, a logout, a shutdown, Ctrl+C), the console ends as when its
    // window is closed: the port is closed and its lock file removed; nothing is saved. Caught from
    // the start, so an end asked for during start-up (under a message box) is not lost either.
    EndRequest ending;
    std::unique_ptr<TForm1> form1;
    QObject::connect(&ending, &EndRequest::endRequested, &app, [&form1] {
        if (form1)
            form1->close();
        QCoreApplication::quit();
    });
    // The windows are created hidden, main window first; then the main window is shown. The
    // maintenance windows made here are never shown (the menu makes its own); creating them
    // pauses polling, as it stands before any connection anyway. A failure while creating a
    // window is reported like any other and start-up goes on without that window; only without
    // a main window there is nothing to go on with.
    if (!CzasApplication::reportFailures([&form1] { form1 = std::make_unique<TForm1>(); }))
        return 1;
    std::unique_ptr<TFUstawienia> fUstawienia;
    CzasApplication::reportFailures([&] { fUstawienia = form1->firmwareWindow(); });
    std::unique_ptr<TFPomoc> fPomoc;
    CzasApplication::reportFailures([&] { fPomoc = std::make_unique<TFPomoc>(form1.get()); });
    std::unique_ptr<TFAdresy> fAdresy;
    CzasApplication::reportFailures([&] { fAdresy = form1->addressWindow(); });
    CzasApplication::reportFailures([&] { form1->portListWindow(); });
    if (ending.requested())
        return 0;
    form1->show();
    return app.exec();
}
