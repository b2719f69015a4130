#pragma once

#include "console/consolepreferences.h"

#include <QDialog>
#include <memory>

namespace Ui {
class PreferencesWindow;
}

// The "Preferencje" window ("Opcje" → "Preferencje"): the options beyond the settings file, kept
// in the preferences file. A tab per subject ("Alarmy"); what comes later adds its
// own tab or rows. Made afresh for every opening, showing what the file holds now (the defaults
// where it holds nothing usable). OK saves every option at once: a save that fails says why and
// keeps the window open, and the earlier file stays whole; Cancel saves nothing.
class PreferencesWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // The options as the controls show them now.
    ConsolePreferences chosen() const;
    // Saves, and closes only when saved (OK).
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPreferences(const ConsolePreferences& preferences);
    // The limits and the sound count only while the alerts are on.
    void enableAlertOptions(bool alertsOn);

    std::unique_ptr<Ui::PreferencesWindow> ui;
};
