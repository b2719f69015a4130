#pragma once

#include "sim/bussimulator.h"
#include "sim/simoptions.h"
#include "sim/tracewriter.h"
#include "sim/virtualport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace sim {

// The simulator on its pseudo-terminal: reads what the console writes, wakes up when the line
// has something due, writes the clocks' answers, and ends cleanly on SIGINT, SIGTERM and SIGHUP.
class ClockSimApp : public QObject {
    Q_OBJECT
public:
    explicit ClockSimApp(const SimOptions& options);
    ~ClockSimApp() override;

    // Opens the port; throws PortTakenError or std::runtime_error.
    void start();

private:
    void readFromConsole();
    void writeToConsole(const QByteArray& bytes);
    void flushPending();
    void runDue();
    void reschedule();
    void hangUp();
    void saveImage(int clock, const QByteArray& image);
    void note(const QString& text);

    SimOptions options_;
    QElapsedTimer elapsed_;
    TraceWriter trace_;
    VirtualPort port_;
    std::unique_ptr<BusSimulator> bus_;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::unique_ptr<QSocketNotifier> signalled_;
    QTimer dueTimer_;
    QByteArray pending_; // bytes the pseudo-terminal did not take yet
    qint64 bytesFromConsole_ = 0;
};

} // namespace sim
