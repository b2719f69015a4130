#pragma once

#include "console/consolepreferences.h"

#include <QDialog>
#include <memory>

namespace Ui {
class PreferencesWindow;
}

// The "Preferencje" window ("Opcje" → "Preferencje"): the options beyond the settings file, kept
// in the preferences file. A tab per subject ("Połączenie", "Alarmy", "Klawisze"); what comes
// later adds its own tab or rows. On "Klawisze" each action of the operator's is listed with its
// keys: "Przypisz klawisz" takes the next key pressed for the chosen action (Esc gives up), refused
// with a message naming the action that holds it already; "Wyczyść" leaves the action without
// keys; "Przywróć domyślne" gives every action its default keys. Made afresh for every opening,
// showing what the file holds now (the defaults where it holds nothing usable). OK saves every
// option at once: a save that fails says why and keeps the window open, and the earlier file
// stays whole; Cancel saves nothing.
class PreferencesWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // The options as the controls show them now.
    ConsolePreferences chosen() const;
    // Saves, and closes only when saved (OK).
    void accept() override;
    // The action a key is being taken for now ("Przypisz klawisz"); empty when none.
    QString assigning() const { return assigning_; }
    // Whether the keys of the stopwatch commands can act while another program has the focus:
    // `unavailable` (why this session cannot) leaves the option off and disabled, its reason shown
    // beside it; `refusals` are the keys another program holds now, shown there too.
    void showOutsideWindowState(const QString& unavailable, const QStringList& refusals);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;

private:
    void showPreferences(const ConsolePreferences& preferences);
    // The limits and the sound count only while the alerts are on.
    void enableAlertOptions(bool alertsOn);
    // The "Klawisze" tab: the list shown again; its buttons.
    void showKeys();
    QString selectedAction() const;
    void assignButtonClicked();
    void clearButtonClicked();
    void defaultsButtonClicked();
    // The key pressed while assigning: given to the action, or refused.
    void takeKey(QKeyCombination key);
    void stopAssigning();

    std::unique_ptr<Ui::PreferencesWindow> ui;
    KeyBindings keys_;
    QString assigning_;
    bool outsideWindowKept_ = false; // the file's choice, kept while the session cannot offer it
};
