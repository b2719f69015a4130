#pragma once

#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "link/consolestate.h"
#include "support/controls.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QTimer>

// Watches the console's end of the line while it polls all four clocks on its own timer: every
// frame it sends to a clock and every status reply it accepts, in the order they happen, so the
// link-quality gauges can be checked against a replay of the rule "+1 per accepted reply, -1 per
// frame sent while the previous one to the same clock went unanswered, kept within 0..100".
//
// A reply is told to come from clock n by its supply voltage (each clock is given its own), not by
// anything the console decoded, so the replay does not lean on the code it checks. A frame the
// console took from junk on the line (a stray 0x5A followed by bytes that happen to sum right)
// matches no clock's voltage and is counted apart.
class WireWatch : public QObject {
public:
    struct Event {
        enum Kind { Sent, Accepted } kind;
        int clock;
    };

    // `volts100[n]`: the supply voltage clock n was given, in hundredths of a volt.
    WireWatch(TForm1& form, PerClock<quint32> volts100) : form_(form), volts100_(volts100) {
        lastPollSlot_ = form.state().PollSlot;
        // Connected after the window's own handlers: the receive event has been handled when
        // afterReceive runs.
        connect(control<QTimer>(form, "Timer"), &QTimer::timeout, this, &WireWatch::afterTick);
        connect(&form.comPort(), &SerialPort::RxChar, this, &WireWatch::afterReceive);
    }

    QList<Event> events;
    PerClock<int> sent{};
    PerClock<int> accepted{};
    int strayAccepts = 0;
    int largestRxBuffer = 0;
    int receiveEvents = 0;

    // The gauges the console should show after what was seen, starting from 0 with every clock's
    // previous frame unanswered.
    PerClock<int> replayedGauges() const {
        PerClock<int> gauge{};
        PerClock<bool> answered{};
        for (const Event& e : events) {
            if (e.kind == Event::Sent) {
                if (!answered[e.clock])
                    gauge[e.clock] = std::max(0, gauge[e.clock] - 1);
                answered[e.clock] = false;
            } else {
                answered[e.clock] = true;
                gauge[e.clock] = std::min(100, gauge[e.clock] + 1);
            }
        }
        return gauge;
    }

private:
    void noteBuffer() {
        largestRxBuffer = std::max(largestRxBuffer, static_cast<int>(form_.bus().parser().RxBuffer().size()));
    }

public:
    // With all four clocks active every poll moves the rotation on, and the polled clock is the one
    // the rotation now stands at; the time broadcast leaves the rotation where it was. The tick
    // itself runs queued after the timer fires, so a send is seen at the next timer signal, or at
    // the receive event of its reply, whichever comes first: a reply never comes before its frame.
    void noteSend() {
        const int slot = form_.state().PollSlot;
        if (slot == lastPollSlot_)
            return;
        lastPollSlot_ = slot;
        const int clock = slot == 0 ? 4 : slot;
        ++sent[clock];
        events.append({Event::Sent, clock});
    }

private:
    void afterTick() {
        noteBuffer();
        noteSend();
    }
    // A reply was accepted in this receive event when the console holds a payload it did not hold
    // before. Keeping a reference to the last one seen keeps its bytes alive, so a new payload can
    // never sit at the same address.
    void afterReceive() {
        ++receiveEvents;
        noteBuffer();
        noteSend();
        const QByteArray payload = form_.bus().RxPayload();
        if (payload.isEmpty() || payload.isSharedWith(seenPayload_))
            return;
        seenPayload_ = payload;
        const int clock = clockByVoltage(payload);
        if (clock == 0) {
            ++strayAccepts;
            return;
        }
        ++accepted[clock];
        events.append({Event::Accepted, clock});
    }

    int clockByVoltage(const QByteArray& payload) const {
        if (payload.size() < bus::StatusPayloadSize)
            return 0;
        const auto raw = static_cast<quint16>(static_cast<quint8>(payload.at(2)) << 8 |
                                              static_cast<quint8>(payload.at(3)));
        int found = 0;
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const qint64 difference = qint64(bus::scaleVoltage(clock, raw)) - volts100_[clock];
            if (std::abs(difference) <= 1)
                found = found == 0 ? clock : -1;
        }
        return std::max(found, 0);
    }

    TForm1& form_;
    PerClock<quint32> volts100_;
    int lastPollSlot_ = 0;
    QByteArray seenPayload_;
};

// What the simulator's JSON trace says about each clock: frames that reached it from the console,
// and replies it put on the line, dropped, spoilt or intact.
struct WireTrace {
    PerClock<int> framesIn{};   // frames from the console to clock n (either of its addresses)
    PerClock<int> repliesOut{}; // replies put on the line
    PerClock<int> intact{};     // of those, with a good checksum (junk in front or not)
    PerClock<int> clean{};      // of those, with nothing in front
    PerClock<int> dropped{};    // replies never sent
    int junkReplies = 0;        // replies with junk bytes in front
    int junkBytes = 0;          // the junk bytes in front of them
    int strayStarts = 0;        // of those, junk holding a stray 0x5A
    int otherFramesIn = 0;      // time broadcasts and frames to all
    bool readable = false;

    static WireTrace read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return parse(file.readAll());
    }

    // The trace's text as read at one moment; a line the simulator is still writing counts as
    // not yet written.
    static WireTrace parse(const QByteArray& text) {
        WireTrace trace;
        trace.readable = true;
        for (const QByteArray& line : text.split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            const QString dir = entry.value(QStringLiteral("dir")).toString();
            const QByteArray bytes =
                QByteArray::fromHex(entry.value(QStringLiteral("hex")).toString().toLatin1());
            if (dir == QLatin1String("rx") && bytes.size() >= 4) {
                const int clock = clockOf(static_cast<quint8>(bytes.at(1)));
                if (clock)
                    ++trace.framesIn[clock];
                else
                    ++trace.otherFramesIn;
            } else if (dir == QLatin1String("tx") && bytes.size() >= 8) {
                const QByteArray frame = bytes.right(4 + bus::StatusPayloadSize);
                const int clock = static_cast<quint8>(frame.at(1)) & 0x3F;
                if (!bus::isClockAddress(clock))
                    continue;
                ++trace.repliesOut[clock];
                const bool good =
                    bus::checksum(frame.left(frame.size() - 1)) == static_cast<quint8>(frame.back());
                trace.intact[clock] += good;
                trace.clean[clock] += good && bytes.size() == frame.size();
                trace.junkReplies += bytes.size() != frame.size();
                trace.junkBytes += static_cast<int>(bytes.size() - frame.size());
                trace.strayStarts += bytes.left(bytes.size() - frame.size()).contains(char(bus::StartByte));
            } else if (dir == QLatin1String("note")) {
                const QString text = entry.value(QStringLiteral("text")).toString();
                static const QRegularExpression droppedReply(
                    QStringLiteral("^fault: clock (\\d) replies .*\\(dropped\\)$"));
                const auto match = droppedReply.match(text);
                if (match.hasMatch())
                    ++trace.dropped[match.captured(1).toInt()];
            }
        }
        return trace;
    }

private:
    static int clockOf(quint8 address) {
        if (bus::isClockAddress(address))
            return address;
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            if (address == 17 * clock)
                return clock;
        return 0;
    }
};
