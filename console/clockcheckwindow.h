#pragma once

#include "console/clockcheck.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

class ClockBus;

namespace Ui {
class ClockCheckWindow;
}

// The pre-event check's window, "Sprawdzenie zegarów" ("Opcje" → "Sprawdź zegary"): it runs a check
// (clockcheck.h) through the console's own ticks and shows, per clock address, whether the clock
// answers, its supply voltage, its median reply time and, in real-time-clock mode, its time against
// the PC's. "Kopiuj" puts the report on the clipboard as plain text. Modeless: polling and the
// main window go on as usual while it is open.
class ClockCheckWindow : public QDialog {
    Q_OBJECT
public:
    // What the check needs of the main window.
    struct Console {
        ClockBus& bus;
        ConsoleState& state;
        std::function<PerClock<ClockCheck::Clock>()> clocks; // each panel's "Aktywny" and name
        std::function<bool()> connected;                     // the connection indicator's state
    };

    ClockCheckWindow(Console console, QWidget* owner);
    ~ClockCheckWindow() override;

    // Begins a check, unless one is running.
    void start();
    bool isRunning() const { return check_ != nullptr; }
    // The report as "Kopiuj" copies it; empty before a check has ended.
    const QString& reportText() const { return report_; }
    // Closing the window (its close button, Esc, "Zamknij") ends a check still running.
    void done(int result) override;

signals:
    // A check has ended and its report is shown.
    void checkEnded();

private:
    // The check's timer: ends the check once it is complete, the console disconnected, or it ran
    // too long; until then shows what has come so far.
    void advance();
    void finish(CheckEnd end);
    void stop();
    void showResults();
    // Sizes the columns for the widest text each can show, the clocks' `names` included.
    void fitColumns(const QStringList& names);
    void copyClicked();

    std::unique_ptr<Ui::ClockCheckWindow> ui; // the controls, as clockcheckwindow.ui places them
    Console console_;
    std::unique_ptr<ClockCheck> check_; // the check running, if one is
    QDateTime startedAt_;
    QString report_;
    QTimer checkTimer_{this};
};
