#pragma once

#include "bus/status.h"
#include "link/consolestate.h"
#include "link/pollscheduler.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class NameLengthValidator;

// One clock's panel (clock n = 1..ClockCount): where the operator sets the clock's display and where the
// console shows what the clock reports. Controls carry the clock number in their object names
// (Z1czas, BtnZ1, W1box/W2Box, ...).
class ClockPanel : public QFrame {
    Q_OBJECT
public:
    // At most this many characters can be typed into a name box.
    static constexpr int TypedNameLength = 8;

    ClockPanel(int clock, ConsoleState& state, QWidget* parent);

    int clock() const { return clock_; }

    PanelSettings settings() const;
    QString name() const;

    // Settings applied from the settings file.
    void setName(const QString& name); // any length is shown and kept whole; set names only here
    void setActive(bool active);       // ticks or clears the box, then shows or hides the details
    void setCountDown(bool countDown);
    void setDisplayOff(bool displayOff); // the box only; the caller sets the time colour
    void setBrightness(int position);    // above 3 ends up as 3
    void setRtcMode(bool rtc);           // RtcMode[n] and the red/silver marking
    void setTimeTextColor(const QColor& color);

    // The eleven detail controls; showing also starts the clock's link quality again from 0.
    void ShowClockDetails();
    void HideClockDetails();
    // The eleven detail controls, in the order in which they are shown.
    QList<QWidget*> detailControls() const;

    // What the clock reported: time text and background, voltage text and colour.
    void showStatus(const bus::ClockStatus& status);
    // The gauge shows the clock's link quality as it is counted now.
    void showLinkQuality();
    // What the gauge shows.
    int gauge() const;
    // The clock's alerts raised now, in the operator's words: while there are any, a red frame
    // is drawn along the panel's edge, inside it, where no control stands (nothing moves or
    // changes size), and the panel's tooltip lists them.
    void showAlerts(const QStringList& alerts);
    const QStringList& alerts() const { return alerts_; }

    // Operator events; every clock's panel has its own (Z1boxActivClick..Z4boxActivClick, ...).
    void ZnboxActivClick(); // active box clicked: details shown when ticked, hidden when cleared
    void WnboxClick();      // display-off box clicked: time text grey when ticked, blue when cleared
    void BtnZnClick();      // "RTC"
    void BtnSnClick();      // "Stoper"
    void ZnczasDblClick();  // time display double-clicked: one-shot request for the next poll

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void markMode();

    // Controls, by their object names for clock 1 (the names carry the clock's number); a test
    // finds them by those names (tests/support/controls.h).
    QLabel* heading = nullptr;        // Label2, Label3, Label5, Label7
    QCheckBox* boxActiv = nullptr;    // Z1boxActiv
    QLineEdit* nameBox = nullptr;     // Z1name
    QLineEdit* czas = nullptr;        // Z1czas
    QSlider* jasnosc = nullptr;       // Z1jasnosc
    QProgressBar* bar = nullptr;      // Z1bar
    QLabel* labelD = nullptr;         // LabelD1
    QCheckBox* boxDol = nullptr;      // Z1boxDol
    QLabel* labelWyl = nullptr;       // L1
    QCheckBox* wBox = nullptr;        // W1box, W2Box, W3Box, W4Box
    QLabel* labelUzas = nullptr;      // LabelUzas1
    QLabel* uzas = nullptr;           // Z1Uzas
    QPushButton* btnRtc = nullptr;    // BtnZ1
    QPushButton* btnStoper = nullptr; // BtnS1

    int clock_;
    ConsoleState& state_;
    NameLengthValidator* nameLimit_ = nullptr;
    QStringList alerts_;
};
