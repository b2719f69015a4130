#pragma once

#include "bus/clocks.h"
#include "link/consolestate.h"
#include "maintenance/firmwaretransfer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// What a short look at one clock (a few polls) found.
struct ClockLook {
    bool answered = false;     // every poll answered by one valid reply from it: one clock, well heard
    quint32 volts100 = 0;      // the supply its last reply gave; 0 without a reply
    bool answeredSome = false; // some poll was answered, though not every one as it should be
    QString problem;           // otherwise, what was wrong, for the operator ("brak odpowiedzi", ...)
};

// When a clock is looked at: before its transfer, or after it (has it come back?).
enum class LookPurpose { Before, After };

// How one clock of a campaign came out, or where it stands.
struct CampaignOutcome {
    enum class Kind {
        NotRun,            // not (yet) taken in this campaign
        Updated,           // every block acknowledged, FirmwareEnd sent, and the clock answers again
        SkippedNoAnswer,   // before: it did not answer every poll, once; nothing sent to it
        SkippedLowVoltage, // before: its supply was not above the threshold; nothing sent to it
        Failed,            // a block went unacknowledged: the clock waits in its loader
        DidNotComeBack,    // every block acknowledged, FirmwareEnd sent, but it answers no more
        LineLost,          // the line went during this clock's turn (see enterSent and endSent)
        NotReached,        // the line had gone before this clock's turn: nothing sent to it
        Blocked,           // another clock waited in its loader: nothing sent to this one
        PortFailure,       // a send failed otherwise than by a lost line (the failure handler said why)
    };
    Kind kind = Kind::NotRun;
    quint32 volts100 = 0;       // the supply measured before (SkippedLowVoltage and after a check)
    int blocksAcknowledged = 0; // of blocks
    int blocks = 0;
    bool enterSent = false; // FirmwareEnter went out in this clock's turn
    bool endSent = false;   // and FirmwareEnd after it
    QString problem;        // SkippedNoAnswer: what the check found instead of a clean answer

    static CampaignOutcome of(Kind kind) {
        CampaignOutcome outcome;
        outcome.kind = kind;
        return outcome;
    }
    bool operator==(const CampaignOutcome&) const = default;
};

// One clock's outcome for the operator, one line: "Zegar nr 2: pominięty, napięcie ...".
QString campaignOutcomeText(int clock, const CampaignOutcome& outcome, quint32 thresholdVolts100);

// Firmware for several clocks, one after another, each sent by the firmware window's own transfer
// (FirmwareTransfer) without its boxes. For each clock in turn:
// - before: it must answer at its address with a supply above the threshold, else it is skipped
//   with the reason and nothing is sent to it. A clock that this campaign left in its loader (a
//   transfer given up or cut off by the line) answers no polls, and is sent to without the check:
//   a new FirmwareEnter restarts its image (retry).
// - the transfer, with the window's progress.
// - after: it must answer a poll again within ComeBackMs, counted from the end of the transfer's
//   closing pause, else it "did not come back".
// Only one clock is ever in its loader, since blocks go to the loaders' common address and two
// loaders would both take them and both answer: a clock's turn ends before the next begins, and
// while a clock waits in its loader (a failed transfer) no other clock is sent FirmwareEnter; they
// are Blocked until that clock has been retried. A lost line stops everything at once: nothing
// more is sent, and every clock's outcome says where it stands.
//
// Polling is paused while the campaign runs (and stays as it was before it when it ends, unless
// the line has gone). Nothing is sent while the console is not connected.
class FirmwareCampaign {
public:
    struct Hooks {
        FirmwareTransfer::Hooks transfer; // boxes are turned off by the campaign
        // A short look at a clock; only asked while the console is connected.
        std::function<ClockLook(int clock, LookPurpose purpose)> check;
        // A clock's outcome has changed (its turn began: Kind::NotRun with blocks 0; or ended).
        std::function<void(int clock, const CampaignOutcome& outcome)> changed;
    };

    // How long a clock is given to answer again after its transfer: the transfer's closing pause
    // (a second) comes first, so a clock has six seconds from FirmwareEnd to restart.
    static constexpr int ComeBackMs = 5000;
    // The supply a clock must be above for its firmware to be sent, unless preferences say else.
    static constexpr quint32 DefaultThresholdVolts100 = 1050;

    FirmwareCampaign(ConsoleState& state, Hooks hooks);
    // What names the image in the event log: the firmware file's path.
    void setSource(const QString& source) { source_ = source; }

    // Updates `clocks` (each 1..ClockCount, taken in this order) with `image`, each only if its
    // supply is above `thresholdVolts100`. A clock left waiting in its loader is taken first if it
    // is among them.
    void run(const QList<int>& clocks, const QByteArray& image, quint32 thresholdVolts100);
    // Takes one clock again, alone, as a turn of run; the other clocks keep their outcomes.
    void retry(int clock, const QByteArray& image, quint32 thresholdVolts100);

    CampaignOutcome outcome(int clock) const { return outcomes_.at(clock); }
    // The campaign left this clock in its loader: a retry restarts its image.
    bool inLoader(int clock) const { return inLoader_.at(clock); }
    // Some clock waits in its loader: no other clock may be sent FirmwareEnter meanwhile.
    int clockInLoader() const;
    // The clocks of the last run (and of retries since), in order, one line each (campaignOutcomeText).
    QString summary() const;
    bool lineLost() const { return lineLost_; }

private:
    void take(const QList<int>& order, const QByteArray& image, quint32 thresholdVolts100);
    void begin(const QList<int>& clocks, quint32 thresholdVolts100);
    void end();
    void turn(int clock, const QByteArray& image);
    bool connected() const;
    void log(const QString& text) const;
    void set(int clock, const CampaignOutcome& outcome);

    ConsoleState& state_;
    Hooks hooks_;
    QString source_;
    quint32 threshold_ = DefaultThresholdVolts100;
    QList<int> clocks_;
    PerClock<CampaignOutcome> outcomes_{};
    PerClock<bool> inLoader_{};
    bool lineLost_ = false;
    quint8 pollingBefore_ = 0;
};
