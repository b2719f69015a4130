#pragma once

#include "link/consolestate.h"

#include <QFrame>
#include <memory>

class QKeyEvent;

namespace Ui {
class StopwatchPanel;
}

// The stopwatch control panel: a command button only records the command in PendingCommand;
// the next tick sends it to the target chosen at that moment.
class StopwatchPanel : public QFrame {
    Q_OBJECT
public:
    StopwatchPanel(ConsoleState& state, QWidget* parent);
    ~StopwatchPanel() override;

    // Target of a command: 1..ClockCount, or 0 for all clocks ("W").
    int target() const;
    QString minutesText() const;
    QString secondsText() const;

    // Command buttons. Each first settles the box being edited, so a set command always carries
    // two digits in each box.
    void Button3Click();  // "START"
    void Button4Click();  // "STOP"
    void Button5Click();  // "USTAW"
    void Button11Click(); // "ZERUJ": 00:00, then a set command
    // A preset: the minutes as two digits, "00" seconds, then a set command.
    void presetClick(int minutes);

    // Typed characters: true when the key press is let through (carriage return, backspace,
    // digits, and keys that type nothing), false when it is discarded.
    bool MeditKeyPress(const QKeyEvent& key) const;
    bool SeditKeyPress(const QKeyEvent& key) const;
    // Leaving a box: empty becomes "00", one character gets a leading "0"; seconds above 59
    // become "59".
    void MeditExit();
    void SeditExit();

    // The system's default beep, and nothing else.
    void Panel1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void record(PendingCommandValue command);

    std::unique_ptr<Ui::StopwatchPanel> ui; // the controls, as stopwatchpanel.ui places them
    ConsoleState& state_;
};
