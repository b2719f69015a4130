#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// The simulator's end of the line, whatever carries it: a pseudo-terminal the simulator made
// itself, or a serial port that already exists (one side of a null-modem pair, an RS-485 adapter).
// The clocks above it are the same on every system; only this part differs.
namespace sim {

class FarEndLine : public QObject {
    Q_OBJECT
public:
    ~FarEndLine() override = default;

    // Takes hold of the line; throws PortTakenError or std::runtime_error with the reason.
    virtual void open() = 0;
    // Hands bytes to the line, in order after any still waiting; never blocks the event loop.
    virtual void write(const QByteArray& bytes) = 0;
    // Lets go of the line, as an unplugged adapter does. Nothing is raised afterwards.
    virtual void close() = 0;
    // What the line is, for the simulator's first trace note ("/dev/ttyUSB1", "clocksim -> ...").
    virtual QString description() const = 0;

signals:
    // Bytes the console wrote, as they were read.
    void received(const QByteArray& bytes);
    // The line has gone from under the simulator (the far side of a port that is not the
    // simulator's own went away); raised once, after the line was closed.
    void lost(const QString& why);
};

// The line the options ask for: the named existing port (--port), else a pseudo-terminal of the
// simulator's own registered as a virtual port (--name), where the system has them.
std::unique_ptr<FarEndLine> makeFarEndLine(const QString& portName, const QString& virtualName);

} // namespace sim
