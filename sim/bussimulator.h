#pragma once

#include "bus/clocks.h"
#include "sim/clockmodel.h"
#include "sim/clockreceiver.h"
#include "sim/faults.h"
#include "sim/linepacing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <variant>

// The clocks on one line, as plain code: bytes from the console go in, bytes for the console come
// out, each at the time the line allows. The caller asks when something is next due, wakes up then
// and calls runDue(); time comes from the injected monotonic clock.
namespace sim {

constexpr quint32 DefaultVolts100 = 1200;

// The addresses 1..ClockCount: every clock the line can hold.
QList<int> everyClock();

// A second clock on an address (SimConfig::duplicates) is fed this much less than the first, so
// that the two replies differ: it hangs further down the cable.
constexpr quint32 DuplicateVoltsDrop100 = 20;

struct SimConfig {
    QList<int> clocks = everyClock(); // addresses present at start
    QList<int> duplicates;            // addresses with a second clock at start, besides `clocks`
    // Supply of clocks 1..ClockCount, in hundredths of a volt.
    QList<quint32> volts100 = QList<quint32>(bus::ClockCount, DefaultVolts100);
    int replyDelayMs = 5;
    int flashMs = 0; // writing a firmware block, before its acknowledgement
    bool paced = true;
    FaultOptions faults;
    quint64 seed = 1;
    qint64 timeOfDayMs = 0; // what the real-time clocks show at start, until the first broadcast
};

struct TraceEntry {
    enum Direction { Received, Sent, Note };
    Nanos time = 0; // since the simulator started
    Direction direction = Note;
    QByteArray bytes;
    QString meaning;
};

class BusSimulator {
public:
    using TraceSink = std::function<void(const TraceEntry&)>;
    using ImageSink = std::function<void(int clock, const QByteArray& image)>;

    BusSimulator(const SimConfig& config, MonotonicClock clock, TraceSink trace = {}, ImageSink images = {});

    // Bytes the console wrote, read now.
    void receive(const QByteArray& bytes);
    // When runDue() next has work; nothing when all is quiet.
    std::optional<Nanos> nextDue() const;
    // Does everything due by now; gives the bytes to write to the console now.
    QByteArray runDue();

    // The clock that started at `startAddress`, or none when it is not present.
    const ClockModel* clock(int startAddress) const;

private:
    struct Present {
        int startAddress;
        ClockModel model;
        bool silent;
    };
    struct Handle {
        LineFrame frame;
    };
    struct Transmit {
        QByteArray bytes;
        QString meaning;
    };
    struct Deliver {
        QByteArray bytes;
        QString meaning;
    };
    using Event = std::variant<Handle, Transmit, Deliver>;

    void handle(const LineFrame& frame, Nanos now);
    // Replies of several clocks to one frame, as the line carries them (docs/clocksim.md).
    Transmit overlap(const QList<Transmit>& replies);
    void note(Nanos at, const QString& meaning);
    void trace(TraceEntry::Direction direction, Nanos at, const QByteArray& bytes, const QString& meaning);

    SimConfig config_;
    MonotonicClock clock_;
    TraceSink trace_;
    ImageSink images_;
    Nanos start_;
    LineDirection fromConsole_;
    LineDirection toConsole_;
    ClockReceiver receiver_;
    Faults faults_;
    QList<Present> clocks_;
    std::multimap<Nanos, Event> due_; // events at the same time keep their order
};

} // namespace sim
