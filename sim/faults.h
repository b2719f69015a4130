#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRandomGenerator>

// Faults the simulator puts on the line on purpose, for tests and training. Every random choice
// comes from one generator seeded once, so a seed replays the same run for the same traffic.
namespace sim {

struct FaultOptions {
    double dropReplies = 0;       // share of status replies never sent
    double corrupt = 0;           // share of status replies sent with a wrong checksum
    double junk = 0;              // share of status replies preceded by junk bytes without 0x5A
    double junkWithStart = 0;     // share of status replies preceded by junk bytes holding a stray 0x5A
    QList<int> silent;            // clocks (by the address they start with) that never send anything
    QList<int> noComeback;        // clocks (likewise) that send nothing more once their firmware is loaded
    QList<int> dropAck;           // block counters, once per acknowledgement of that block to drop
    int dropAcksTotal = 0;        // acknowledgements dropped first, whatever their block
    int hangupAfterMs = -1;       // the line goes away this long after start; -1 never
    qint64 hangupAfterBytes = -1; // the line goes away once this many bytes came from the console; -1 never
};

class Faults {
public:
    Faults(const FaultOptions& options, quint64 seed);

    bool dropReply();
    // The reply frame as it goes on the line: maybe with a wrong checksum, maybe after junk.
    QByteArray spoil(QByteArray frame);
    // Whether the acknowledgement of the block with this counter is lost.
    bool dropAck(int counter);
    // How many byte times after another clock's reply a second clock's reply of `replyBytes`
    // bytes begins: 0 to 2 × replyBytes (docs/clocksim.md, "Two clocks on one address").
    int replyLagBytes(int replyBytes);

private:
    bool chance(double share);
    QByteArray junkBytes(bool withStart);

    FaultOptions options_;
    QRandomGenerator random_;
    QHash<int, int> acksToDrop_; // counter -> acknowledgements still to drop
    int acksDropped_ = 0;
};

} // namespace sim
