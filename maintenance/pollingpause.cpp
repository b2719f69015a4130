/*
 * Lets a maintenance window send only while the console is connected; otherwise it shows an error
 * box and refuses.
 */
#include "maintenance/pollingpause.h"

#include "shell/prompts.h"

bool PollingPause::maySend(QWidget* boxParent) const {
    if (consoleConnected())
        return true;
    showError(QStringLiteral("Utracono połączenie z portem COM, nic nie zostało wysłane.\n"
                             "Zamknij to okno i połącz się ponownie przyciskiem START w oknie głównym."),
              boxParent);
    return false;
}
