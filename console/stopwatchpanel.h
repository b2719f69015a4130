#pragma once

#include "link/consolestate.h"

#include <QFrame>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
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

    QPushButton* Button3 = nullptr;  // START
    QPushButton* Button11 = nullptr; // ZERUJ
    QPushButton* Button4 = nullptr;  // STOP
    QPushButton* Button5 = nullptr;  // USTAW
    QList<QPushButton*> presets;     // Button1, Button7, ... Button15, left to right
    QLabel* Label1 = nullptr;        // "Min."
    QLabel* Label4 = nullptr;        // "Sek."
    QLabel* Label9 = nullptr;        // ":"
    QLabel* Label6 = nullptr;        // "Sterowanie stoper"
    QLineEdit* Medit = nullptr;
    QLineEdit* Sedit = nullptr;
    QRadioButton* Z1_4 = nullptr;
    QRadioButton* Z1b = nullptr;
    QRadioButton* Z2b = nullptr;
    QRadioButton* Z3b = nullptr;
    QRadioButton* Z4b = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void record(PendingCommandValue command);

    ConsoleState& state_;
};
