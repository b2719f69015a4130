// The main window's side of the alerts and the event log: what the judge (link/clockalerts.h)
// decides is shown on the clock panels, counted in the menu bar's "Zdarzenia" and recorded in the
// event log; the "Preferencje" window sets its limits.
#include "console/czasomir.h"

#include "bus/clocks.h"
#include "console/clockpanel.h"
#include "console/eventlogwindow.h"
#include "console/globalhotkeys.h"
#include "console/keyboardcontrol.h"
#include "console/preferenceswindow.h"
#include "eventlog/eventlog.h"
#include "shell/preferences.h"
#include "shell/prompts.h"
#include "shell/windowplace.h"

#include <QAction>

// Reads the preferences file once at start-up. If the file reports damage, the damage goes to the
// event log and the console still applies whatever the file object yields, then takes the
// remembered adapter from the same file.
void TForm1::loadPreferences() {
    const Preferences file;
    if (!file.damage().isEmpty())
        eventLog().add(EventKind::PreferencesDamaged,
                       QStringLiteral("Nie wczytano preferencji, obowiązują wartości domyślne. ") +
                           file.damage());
    applyPreferences(readConsolePreferences(file));
    adapter_ = readRememberedAdapter(file);
}

void TForm1::applyPreferences(const ConsolePreferences& chosen) {
    // Alerts are cleared before preferences_ is replaced, so the panels, the "Zdarzenia" count and
    // the event log all drop them at once. A clear raises nothing, so no beep follows.
    if (!chosen.alertsOn)
        showAlertChanges(alerts_.clearAll(AlertChange::AlertsOff));
    preferences_ = chosen;
    alerts_.setThresholds(chosen.alerts);
    // keyboard_ must already exist here. applyHotKeys reads preferences_, so it has to come after
    // the assignment above.
    keyboard_->setBindings(chosen.keys);
    applyHotKeys();
}

void TForm1::judgeAlertsAtTick(const TickInputs& inputs) {
    // With alerts off the judge is not ticked at all, so nothing is raised or cleared until they
    // are turned on again.
    if (!preferences_.alertsOn)
        return;
    PerClock<bool> active{};
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        active[clock] = inputs.panels[clock].active;
    // Polling counts only when connected and PollingEnabled is 1. While a maintenance window
    // pauses polling, the judge is told no polling runs.
    showAlertChanges(alerts_.tick(connected_ && state_.PollingEnabled == 1, active));
}

void TForm1::showAlertChanges(const AlertChanges& changes) {
    if (changes.isEmpty())
        return;
    bool raised = false;
    PerClock<bool> touched{};
    for (const AlertChange& change : changes) {
        raised = raised || change.raised();
        touched[change.clock] = true;
        eventLog().add(change.raised() ? EventKind::AlertRaised : EventKind::AlertCleared,
                       QStringLiteral("Zegar nr %1 „%2”: %3")
                           .arg(change.clock)
                           .arg(panels_[change.clock]->name(), alertChangeText(change)));
    }
    // Only clocks named in the changes are redrawn, each with its full list of raised alerts, not
    // just the change.
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (touched[clock])
            panels_[clock]->showAlerts(alerts_.raisedTexts(clock));
    // For example, two raised alerts give "Zdarzenia (2)" and none gives plain "Zdarzenia".
    const int count = alerts_.raisedCount();
    eventLogAction->setText(count > 0 ? QStringLiteral("Zdarzenia (%1)").arg(count)
                                      : QStringLiteral("Zdarzenia"));
    // A batch beeps once, however many alerts it raised.
    if (raised && preferences_.alertSound)
        prompts().beep();
}

EventLogWindow* TForm1::eventLogWindow() {
    if (!eventLogWindow_)
        eventLogWindow_ = std::make_unique<EventLogWindow>(eventLog());
    return eventLogWindow_.get();
}

// Modeless, a window of its own like the bus monitor: the main window stays within reach.
void TForm1::eventLogActionTriggered() {
    showBeside(eventLogWindow(), this);
}

std::unique_ptr<PreferencesWindow> TForm1::preferencesWindow() {
    auto window = std::make_unique<PreferencesWindow>(this);
    // Shows why desktop-wide keys are unavailable, and which keys the last applyHotKeys was
    // refused.
    window->showOutsideWindowState(hotKeys_->unavailableReason(), hotKeyRefusals_);
    return window;
}

void TForm1::preferencesActionTriggered() {
    const std::unique_ptr<PreferencesWindow> window = preferencesWindow();
    // Cancelling leaves the preferences in force untouched.
    if (window->exec() == QDialog::Accepted)
        applyPreferences(window->chosen());
}
