#pragma once

#include "bus/frameparser.h"
#include "link/consolestate.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

class SerialPort;

// Told what crosses the console's end of the line, with no say in it: each frame written, each
// receive event's bytes, and (as the frame parser's observer) what the parser made of them. Times
// are monotonicNanos().
class ClockBusObserver : public bus::FrameParserObserver {
public:
    // A frame was written whole; its writing began at `nanos`.
    virtual void sent(const QByteArray& frame, qint64 nanos) = 0;
    // A receive event brought `bytes` at `nanos`; the parser's verdicts on them follow.
    virtual void received(const QByteArray& bytes, qint64 nanos) = 0;
};

// Told of each frame the bus writes and each frame it accepts, with the moments a clock's reply
// time is measured between: from the writing start of the frame it answers to the receive event
// that carried the reply. The pre-event check and the service window's probes listen so. Times
// are monotonicNanos().
class ClockExchangeListener {
public:
    virtual ~ClockExchangeListener() = default;
    // A frame to `address` began to be written at `began` (a clock's address as written, with its
    // real-time-clock nibble).
    virtual void frameWritten(quint8 address, qint64 began) = 0;
    // A receive event at `received` brought `bytes`, before the bus parses them: whatever came
    // on the line, a frame that fails its checksum or a second reply after the first included.
    virtual void bytesReceived(const QByteArray& bytes, qint64 received) {
        Q_UNUSED(bytes);
        Q_UNUSED(received);
    }
    // The receive event at `received` carried an accepted frame, its address byte as received.
    virtual void frameAccepted(quint8 addressByte, const QByteArray& payload, qint64 received) = 0;
};

// The median of reply times (the lower middle of an even count); none without a time.
std::optional<qint64> medianReplyNanos(QList<qint64> replyNanos);

// The console's side of the clock bus: frames what is sent, gathers what is received, and counts
// each frame to a clock in its link quality.
//
// Every frame it writes waits (blocking) until MinFrameSpacingMs after the previous frame began,
// whichever path sends it, so a clock's reply to one frame is off the half-duplex line before the
// next frame goes. Only a firmware block goes at once: the blocks of one transfer follow the
// clock's acknowledgements, each the clock's word that it is ready for the next.
//
// Nothing is written while the console is not connected (its indicator shows "ROZŁĄCZONY", or
// "CZEKAM NA PORT" while it waits for a lost port): a lost line has been reported already, and a
// port that has come back is not opened behind it (the wait reopens it itself, then connects).
class ClockBus {
public:
    struct Hooks {
        // The port chosen in the main window's port list (empty when none is).
        std::function<QString()> selectedPort;
        // A frame to clock n has been counted in its link quality.
        std::function<void(int clock)> linkQualityCounted;
        // One accepted frame per receive event, its address byte as received.
        std::function<void(quint8 addressByte, const QByteArray& payload)> ShowClockStatus;
        // Whether the console is connected; none given: it always is.
        std::function<bool()> consoleConnected;
    };

    ClockBus(SerialPort& port, ConsoleState& state, Hooks hooks);

    // Frames the payload and writes it, opening the selected port first when it is closed. For a
    // clock 1..ClockCount it first settles the clock's previous wait for a reply and adds the
    // real-time-clock nibble; other addresses go out unchanged.
    void SendToClock(quint8 address, const QByteArray& payload);
    // Writes an already built frame as it is, on the port as it stands (the time broadcast).
    void writeFrame(const QByteArray& frame);
    // How long until a frame may begin: MinFrameSpacingMs after the previous one began, in
    // nanoseconds of monotonicNanos(); 0 when it may begin now.
    qint64 nanosUntilFrameAllowed() const;
    // Waits, blocking, until a frame may begin: at most MinFrameSpacingMs.
    void waitForSpacing() const;
    // The port's receive event.
    void VaCommRxChar(int count);

    const QByteArray& RxPayload() const { return rxPayload_; }
    const bus::FrameParser& parser() const { return parser_; }

    // Tells `observer` (not owned; nullptr: nobody) of every later frame, receive event and verdict.
    // The bus sends and decides exactly as it does without one.
    void setObserver(ClockBusObserver* observer);
    // Tells `listener` (not owned) of every later frame written, receive event and frame accepted,
    // until it is removed; listeners are told in the order they were added. Adding one twice adds
    // it once.
    void addExchangeListener(ClockExchangeListener* listener);
    void removeExchangeListener(ClockExchangeListener* listener);

private:
    bool consoleConnected() const { return !hooks_.consoleConnected || hooks_.consoleConnected(); }
    // Writes `frame`, after waiting for the spacing when `spaced`.
    void write(const QByteArray& frame, bool spaced);

    SerialPort& port_;
    ConsoleState& state_;
    Hooks hooks_;
    bus::FrameParser parser_;
    QByteArray rxPayload_;
    ClockBusObserver* observer_ = nullptr;
    QList<ClockExchangeListener*> exchanges_;
    std::optional<qint64> lastFrameBegan_; // monotonicNanos(); none before the first frame
};
