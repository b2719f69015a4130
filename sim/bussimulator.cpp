/*
 * Simulates the clocks sharing one line as a queue of timed events, keyed by nanoseconds of the
 * injected clock. receive() cuts the console's bytes into frames with ClockReceiver and queues
 * each as a Handle at the arrival time of the byte that completed it, under fromConsole_ pacing.
 * runDue() takes events in time order: a Handle lets every present clock react and may queue a
 * Transmit after the reply delay. A Transmit becomes a Deliver once toConsole_ says its bytes
 * would have finished sending, and only a Deliver puts bytes in runDue()'s output. The trace and
 * image sinks are optional and called at once.
 */
#include "sim/bussimulator.h"

#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "bus/messages.h"
#include "sim/supplyvoltage.h"

namespace sim {

namespace {
// Truncates to whole milliseconds: 1'999'999 ns gives 1.
qint64 toMs(Nanos time) {
    return time / 1'000'000;
}
} // namespace

QList<int> everyClock() {
    QList<int> clocks;
    for (int address = 1; address <= bus::ClockCount; ++address)
        clocks.append(address);
    return clocks;
}

// clocks_ is built in address order. An address in both `clocks` and `duplicates` gets two entries
// with the same startAddress, the second fed DuplicateVoltsDrop100 less, floored at zero (1200
// gives 1180, 15 gives 0). An address only in `duplicates` gets one clock, at the lowered supply.
// A missing volts100 entry falls back to DefaultVolts100.
BusSimulator::BusSimulator(const SimConfig& config, MonotonicClock clock, TraceSink trace, ImageSink images)
    : config_(config), clock_(std::move(clock)), trace_(std::move(trace)), images_(std::move(images)),
      start_(clock_()), fromConsole_(config.paced), toConsole_(config.paced),
      faults_(config.faults, config.seed) {
    for (int address = 1; address <= bus::ClockCount; ++address) {
        const quint32 volts = config.volts100.value(address - 1, DefaultVolts100);
        const auto add = [&](quint32 clockVolts) {
            clocks_.append(Present{
                address,
                ClockModel(address, rawForVolts(address, clockVolts), config.timeOfDayMs, toMs(start_)),
                config.faults.silent.contains(address)});
        };
        if (config.clocks.contains(address))
            add(volts);
        if (config.duplicates.contains(address))
            add(volts > DuplicateVoltsDrop100 ? volts - DuplicateVoltsDrop100 : 0);
    }
}

void BusSimulator::receive(const QByteArray& bytes) {
    // One arrival time per byte, so a frame is due when its last byte would have arrived.
    const QList<Nanos> arrivals = fromConsole_.arrivals(static_cast<int>(bytes.size()), clock_());
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        // One byte can complete several frames, because a refused frame's bytes are hunted through
        // again, so takeNext() is drained. All these frames share the byte's time, and the
        // multimap keeps them in order.
        for (auto frame = receiver_.feed(bytes.at(k)); frame; frame = receiver_.takeNext())
            due_.emplace(arrivals.at(k), Handle{*frame});
    }
}

std::optional<Nanos> BusSimulator::nextDue() const {
    if (due_.empty())
        return std::nullopt;
    return due_.begin()->first;
}

QByteArray BusSimulator::runDue() {
    QByteArray out;
    const Nanos now = clock_();
    // The loop re-reads the queue on each pass, so an event queued while running, such as a
    // Deliver no later than now, is done in the same call.
    while (!due_.empty() && due_.begin()->first <= now) {
        const Nanos at = due_.begin()->first;
        // The event is taken out before it is acted on. Events it queues, even for the same time,
        // then go behind any already waiting at that time.
        const Event event = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        if (const auto* h = std::get_if<Handle>(&event)) {
            handle(h->frame, at);
        } else if (const auto* t = std::get_if<Transmit>(&event)) {
            // The Deliver is due when toConsole_ says the last byte, sent from `at`, has left the
            // line.
            due_.emplace(toConsole_.sendingDone(static_cast<int>(t->bytes.size()), at),
                         Deliver{t->bytes, t->meaning});
        } else if (const auto* d = std::get_if<Deliver>(&event)) {
            trace(TraceEntry::Sent, at, d->bytes, d->meaning);
            out.append(d->bytes);
        }
    }
    return out;
}

void BusSimulator::handle(const LineFrame& frame, Nanos now) {
    // A frame with a bad checksum reaches no clock; it is only traced.
    if (frame.kind == LineFrame::BadChecksum) {
        trace(TraceEntry::Received, now, frame.bytes, QStringLiteral("bad checksum, ignored"));
        return;
    }
    trace(TraceEntry::Received, now, frame.bytes,
          bus::englishText(bus::decodeFrame(bus::Direction::ToClocks, frame.address, frame.payload)));
    QList<Transmit> replies; // status replies to this frame, each as its clock sends it
    for (Present& clock : clocks_) {
        // An acknowledgement that stores no new block is marked " again" below.
        const int blockBefore = clock.model.loader().blocksStored();
        const ClockReaction reaction = clock.model.handle(frame.address, frame.payload, toMs(now));
        if (reaction.ack) {
            // reaction.ack is set only for a loader block frame, whose first payload byte is read
            // as the block counter.
            const int counter = static_cast<quint8>(frame.payload.at(0));
            const QString meaning =
                QStringLiteral("clock %1 acknowledges block %2%3")
                    .arg(clock.model.address())
                    .arg(counter)
                    .arg(clock.model.loader().blocksStored() == blockBefore ? QStringLiteral(" again")
                                                                            : QString());
            if (clock.silent) {
                // a silent clock sends nothing at all
            } else if (faults_.dropAck(counter)) {
                note(now, QStringLiteral("fault: %1 (dropped)").arg(meaning));
            } else {
                // An acknowledgement goes out alone, after the reply delay plus the flash time. It
                // is never merged with status replies through overlap().
                const Nanos at = now + fromMs(config_.replyDelayMs + config_.flashMs);
                due_.emplace(at, Transmit{QByteArray(1, static_cast<char>(bus::FirmwareAck)), meaning});
            }
        }
        if (reaction.firmwareImage) {
            note(now, QStringLiteral("clock %1 firmware complete: %2 blocks, %3 bytes")
                          .arg(clock.model.address())
                          .arg(reaction.firmwareImage->size() / bus::FirmwareBlockSize)
                          .arg(reaction.firmwareImage->size()));
            if (images_)
                images_(clock.model.address(), *reaction.firmwareImage);
            // Keyed by startAddress, because the model's address may have changed since. A
            // silenced clock still changes its state but sends nothing more.
            if (config_.faults.noComeback.contains(clock.startAddress) && !clock.silent) {
                clock.silent = true;
                note(now, QStringLiteral("fault: clock %1 does not come back after its firmware")
                              .arg(clock.model.address()));
            }
        }
        // A clock silenced just above sends no reply to this frame either.
        if (reaction.reply && !clock.silent) {
            const QString meaning = bus::englishText(bus::decodeFrame(
                bus::Direction::FromClock, reaction.reply->addressByte, reaction.reply->payload));
            if (faults_.dropReply()) {
                note(now, QStringLiteral("fault: %1 (dropped)").arg(meaning));
                // Only this clock's reply is skipped; the remaining clocks still handle the frame.
                continue;
            }
            const QByteArray frameBytes = reaction.reply->frame();
            const QByteArray sent = faults_.spoil(frameBytes);
            QString sentMeaning = meaning;
            // A changed last byte is reported as a bad checksum. A longer result has junk before
            // the frame, counted by the size difference.
            if (sent.back() != frameBytes.back())
                sentMeaning += QStringLiteral(" (fault: bad checksum)");
            if (sent.size() != frameBytes.size())
                sentMeaning +=
                    QStringLiteral(" (fault: %1 junk bytes first)").arg(sent.size() - frameBytes.size());
            replies.append(Transmit{sent, sentMeaning});
        }
    }
    // All replies start after the same reply delay, so two or more are merged into one overlapped
    // transmission.
    if (replies.size() == 1)
        due_.emplace(now + fromMs(config_.replyDelayMs), replies.first());
    else if (replies.size() > 1)
        due_.emplace(now + fromMs(config_.replyDelayMs), overlap(replies));
}

BusSimulator::Transmit BusSimulator::overlap(const QList<Transmit>& replies) {
    // Every clock begins its reply the reply delay after the frame, give or take its own timing:
    // each after the first starts a random 0 to 2 reply lengths later, in whole bytes. Where two
    // drive the line at once, a bit either sends as 0 reads 0 (the driver pulling the line low
    // wins), so overlapping bytes arrive ANDed; two drivers fighting give no defined level on a
    // real line, and this is a plausible stand-in. A reply that begins after the others have ended
    // follows them directly.
    QByteArray line = replies.first().bytes;
    QStringList meanings{replies.first().meaning};
    for (qsizetype r = 1; r < replies.size(); ++r) {
        const QByteArray& bytes = replies[r].bytes;
        const int lag = faults_.replyLagBytes(static_cast<int>(bytes.size()));
        // For example, a first reply of 6 bytes and a second of 6 bytes lagging 2: the line grows
        // to 8 bytes. The 0xFF padding leaves the AND unchanged where only the later reply drives
        // the line, and bytes 2 to 5 are ANDed.
        const qsizetype from = std::min<qsizetype>(lag, line.size());
        line.resize(std::max(line.size(), from + bytes.size()), char(0xFF));
        for (qsizetype k = 0; k < bytes.size(); ++k)
            line[from + k] =
                static_cast<char>(static_cast<quint8>(line[from + k]) & static_cast<quint8>(bytes[k]));
        meanings << QStringLiteral("%1 bytes later: %2").arg(from).arg(replies[r].meaning);
    }
    return Transmit{line,
                    QStringLiteral("replies at once (line overlap): ") + meanings.join(QStringLiteral("; "))};
}

void BusSimulator::note(Nanos at, const QString& meaning) {
    trace(TraceEntry::Note, at, {}, meaning);
}

void BusSimulator::trace(TraceEntry::Direction direction, Nanos at, const QByteArray& bytes,
                         const QString& meaning) {
    // Times in the trace count from the simulator's start; with no sink, nothing is traced.
    if (trace_)
        trace_(TraceEntry{at - start_, direction, bytes, meaning});
}

// With two clocks on one start address, this gives the one added first, which is the one from
// `clocks` when both lists hold it.
const ClockModel* BusSimulator::clock(int startAddress) const {
    for (const Present& clock : clocks_)
        if (clock.startAddress == startAddress)
            return &clock.model;
    return nullptr;
}

} // namespace sim
