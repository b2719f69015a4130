#pragma once

#include "link/consolestate.h"
#include "link/timing.h"
#include "maintenance/sendtoclock.h"
#include "settings/filebuffer.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// The firmware image of the file last read into the buffer: the bytes between the three-byte
// magic and the final check byte. Empty when the file holds no image.
QByteArray firmwareImage(const FileBuffer& buffer, quint16 firmwareSize);

// Image bytes taken into blocks once block `index` (counted from 0) has been filled.
int imageBytesAfterBlock(int index, int imageSize);
// The gauge after a block: image bytes taken so far against the whole file, magic and check
// byte included, rounded down.
int firmwareProgress(int imageBytesTaken, int fileSize);

// How far a transfer got when the line went away, for the operator. `enterSent`: FirmwareEnter
// went out; `blocksAcknowledged` of `blocks`; FirmwareEnd never went (the transfer had not
// finished when the line went).
QString firmwareLineLostMessage(bool enterSent, int blocksAcknowledged, int blocks);

// One firmware transfer to a clock: FirmwareEnter to the clock, the image in 64-byte blocks to
// the loading clock, each acknowledged by a lone "!", then FirmwareEnd. A block that is not
// acknowledged within ReplyWaitTicks ticks (a second) is sent again, same counter and same bytes; two resends
// are allowed for the whole transfer, and the third time-out gives the transfer up.
//
// The acknowledgement carries no block number, so every "!" a block accepts must have been sent
// by the clock after that block:
// - A "!" that comes sooner after a block's first sending began than the block's frame takes to
//   cross the line cannot be that block's, and is ignored.
// - A block sent n times may be answered up to n times (a slow clock answers its first sending
//   after the resend went out, and then the resend too). Once such a block has its first "!", its
//   further "!"s are taken in before the next block goes: each is awaited up to
//   furtherAcknowledgementWaitNs after the one before, or the next block would take a late
//   duplicate for its own acknowledgement while the clock never took it.
//
// It runs on the window thread and lets events run while it waits for an acknowledgement: the
// receive event sets LastRxByte and LastRxTime, and the timer tick counts ReplyWaitTicks down.
// Beeps, boxes and the blocking pauses go through prompts(). A serial failure while sending is
// not caught here, but a lost line is: before every frame (after each pause and each wait) the
// transfer makes sure the console is still connected, and it never sends once it is not. A line
// lost on the way ends the transfer where it stood, with one box that says how far it got (the
// loss itself is reported once, by the console); a loss that the send itself runs into is handed
// to the failure handler first, as the port would have reported it.
class FirmwareTransfer {
public:
    struct Hooks {
        SendToClockFunction send;
        // Handles the events already waiting, without waiting for more.
        std::function<void()> processEvents;
        // Sleeps until at least one event comes and handles it (the 100 ms tick is one).
        std::function<void()> waitForEvents;
        // The gauge, 0..100.
        std::function<void(int percent)> showProgress;
        // The console is still connected; none given: always.
        std::function<bool()> connected;
        // Now, on the clock the receive event takes LastRxTime from (monotonicNanos in the console).
        std::function<qint64()> now;
        // The transfer tells the operator in boxes: the warning (with a beep) before FirmwareEnter,
        // and how it ended. Off for a caller that warns once and reports the outcome itself (the
        // firmware campaign); the frames, the waits and the pauses are the same either way.
        bool boxes = true;
    };

    // A block's acknowledgement is waited for this long, counted in ticks of the poll timer.
    static constexpr int AcknowledgementTimeoutMs = 1000;
    static constexpr int ReplyWaitTicks = ticksIn(AcknowledgementTimeoutMs);
    static constexpr int ResendBudget = 2; // for the whole transfer, not per block
    // Blocking pauses: after FirmwareEnter, while the clock starts its loader; after the last
    // block, before FirmwareEnd; and last, once a transfer has ended by itself, loaded or given up.
    static constexpr int LoaderStartPauseMs = 2000;
    static constexpr int BeforeEndPauseMs = 2000;
    static constexpr int ClosingPauseMs = 1000;

    // How long a further "!" of a resent block is awaited after the one before: the longer of the
    // acknowledgement time-out and the time the clock took to answer the block's first sending,
    // and one tick more. A clock that answers every sending after the same time sends the second
    // "!" as long after the first as the resend went after the first sending: one time-out, as
    // the ticks count it, up to a tick late. A clock that takes the sendings one after the other
    // sends it one answer time after the first.
    static qint64 furtherAcknowledgementWaitNs(qint64 firstAnswerNs);

    FirmwareTransfer(ConsoleState& state, Hooks hooks, QWidget* boxParent = nullptr);

    // Sends `image` to clock 1..ClockCount; true when every block was acknowledged and FirmwareEnd sent.
    // An empty image is not sent at all: nothing goes out and nothing is shown.
    bool run(int clock, const QByteArray& image);
    // The transfer ended because the line went away: its own box said how far it got; no end, no
    // closing pause.
    bool lineLost() const { return lineLost_; }
    // How far the last transfer got: blocks acknowledged of the image's blocks.
    int blocksAcknowledged() const { return blocksAcknowledged_; }
    int blocks() const { return blocks_; }
    // Where the last transfer left the clock: FirmwareEnter went out, and FirmwareEnd after it.
    // Entered but not ended: the clock waits in its loader, where a new FirmwareEnter restarts it.
    bool enterSent() const { return enterSent_; }
    bool endSent() const { return endSent_; }

private:
    enum class Outcome { Acknowledged, GivenUp, LineLost };

    Outcome awaitAcknowledgement(const QByteArray& blockPayload, qint64 firstSendingBegan);
    // Takes in the further "!"s of a block sent `sendings` times whose first "!" came at `firstAck`.
    Outcome takeInFurtherAcknowledgements(int sendings, qint64 firstSendingBegan, qint64 firstAck);
    // Sends one frame of the transfer while the console is connected; false when it is not (the
    // line went), or when the send ran into the lost line.
    bool send(quint8 address, const QByteArray& payload);
    // Ends the transfer on a lost line: the box that says how far it got.
    bool endOnLostLine();
    void giveUp();

    ConsoleState& state_;
    Hooks hooks_;
    QWidget* boxParent_;
    int resendBudget_ = ResendBudget;
    bool lineLost_ = false;
    bool enterSent_ = false;
    bool endSent_ = false;
    int blocks_ = 0;
    int blocksAcknowledged_ = 0;
};
