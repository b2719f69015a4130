#pragma once

#include "link/consolestate.h"

#include <QFrame>

class QLineEdit;
class QRadioButton;

// The stopwatch control panel: a command button only records the command in PendingCommand;
// the next tick sends it to the target chosen at that moment.
class StopwatchPanel : public QFrame {
    Q_OBJECT
public:
    StopwatchPanel(ConsoleState& state, QWidget* parent);

    // Target of a command: 1..4, or 0 for all clocks ("W").
    int target() const;
    QString minutesText() const;
    QString secondsText() const;

    QLineEdit* Medit = nullptr;
    QLineEdit* Sedit = nullptr;
    QRadioButton* Z1_4 = nullptr;
    QRadioButton* Z1b = nullptr;
    QRadioButton* Z2b = nullptr;
    QRadioButton* Z3b = nullptr;
    QRadioButton* Z4b = nullptr;

private:
    ConsoleState& state_;
};
