#pragma once

#include "link/clockbus.h"
#include "link/consolestate.h"
#include "maintenance/clockprobe.h"
#include "maintenance/pollingpause.h"
#include "maintenance/sendtoclock.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The service window, "Serwis" ("Opcje" → "Serwis"): the installer's commissioning tool for the
// clocks on the line. Tab "Skanowanie" polls every address and shows what answers there (one
// clock, none, more than one), its supply voltage, reply time and shown time, and makes the
// display of a chosen address blink so it can be found on the wall. Tab "Adres" moves a clock to
// another address, refusing an address that a clock answers at unless the installer allows it,
// and checks afterwards where the clock answers. More tabs may be added (tabs()).
//
// Modal, like the other maintenance windows: polling pauses while it is open and resumes when it
// closes (PollingPause). Its polls go through the console's ticks (ClockProbe), its address change
// through SendToClock as the address window sends it; nothing is sent while the console is
// disconnected. What it finds and does goes to the event log.
class ServiceWindow : public QDialog {
    Q_OBJECT
public:
    // What the window needs of the main window.
    struct Console {
        ClockBus& bus;
        ConsoleState& state;
        SendToClockFunction send;               // the main window's SendToClock
        std::function<bool()> connected;        // the connection indicator's state
        std::function<QString(int clock)> name; // the name of the panel serving an address; may be empty
    };

    ServiceWindow(Console console, QWidget* owner);
    ~ServiceWindow() override;

    // The window's tabs, for another tab to be added.
    QTabWidget* tabs() const { return tabs_; }
    // Adds the tab of a task of its own (the firmware campaign) that runs while `busy()` holds:
    // meanwhile the window does not close and its other tabs are disabled (`busyChanged`), so
    // nothing else goes on the line.
    void addTaskTab(QWidget* tab, const QString& title, std::function<bool()> busy);
    void taskBusyChanged(bool busy);

    // "Skanuj": polls every address 1..ClockCount ProbePollsPerAddress times.
    void scan();
    // "Identyfikuj": the display at the address chosen in the scan's table blinks.
    void identify();
    // "Szukaj zegara w programie ładującym": says what can be known about one.
    void lookForLoader();
    // "Zmień adres": checks the new address, sends the change, checks where the clock answers.
    void changeAddress();

    // A scan, a blink or an address change is under way.
    bool isBusy() const { return job_ != Job::None; }
    // The last complete scan's results, if one ran.
    const std::optional<PerClock<ProbeResult>>& lastScan() const { return lastScan_; }

    void done(int result) override;

signals:
    // A scan, a blink or an address change has ended, however it ended.
    void jobEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Job { None, Scan, Identify, CheckTarget, Move, CheckMove };

    QWidget* buildScanTab();
    QWidget* buildAddressTab();
    // Whether the window may send now; tells the operator why not otherwise.
    bool maySend();
    void begin(Job job, QList<ProbePoll> polls, QLabel* status, const QString& text);
    void probeFinished(ProbeEnd end);
    void scanFinished(ProbeEnd end);
    void identifyFinished(ProbeEnd end);
    void targetChecked(ProbeEnd end);
    void moveChecked(ProbeEnd end);
    void showScan();
    // Sizes the columns for the widest text each can show.
    void fitColumns();
    void endJob();
    QString panelName(int clock) const;
    std::optional<int> chosenAddress() const;

    Console console_;
    std::function<bool()> taskBusy_; // a task tab's work runs
    PollingPause pause_;
    ProbeRunner runner_;
    Job job_ = Job::None;
    std::optional<PerClock<ProbeResult>> lastScan_;
    int identifying_ = 0;
    int moveFrom_ = 0;
    int moveTo_ = 0;

    QTabWidget* tabs_ = nullptr;
    QTableWidget* scanTable_ = nullptr;
    QLabel* scanStatus_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QPushButton* identifyButton_ = nullptr;
    QPushButton* loaderButton_ = nullptr;
    QComboBox* fromAddress_ = nullptr;
    QComboBox* toAddress_ = nullptr;
    QCheckBox* allowTaken_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QLabel* addressStatus_ = nullptr;
};

// Text for an ended probe that did not complete, for a status line: "" for a complete one.
QString probeEndText(ProbeEnd end);
