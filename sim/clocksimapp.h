#pragma once

#include "sim/bussimulator.h"
#include "sim/farendline.h"
#include "sim/simoptions.h"
#include "sim/tracewriter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace sim {

// The simulator on its line: reads what the console writes, wakes up when the line has something
// due, writes the clocks' answers, and ends cleanly on SIGINT, SIGTERM and SIGHUP (where the system
// has them). A port that goes from under it ends it with exit status 1.
class ClockSimApp : public QObject {
    Q_OBJECT
public:
    explicit ClockSimApp(const SimOptions& options);
    ~ClockSimApp() override;

    // Opens the port; throws PortTakenError or std::runtime_error.
    void start();

private:
    void catchSignals();
    void readFromConsole(const QByteArray& bytes);
    void lineLost(const QString& why);
    void runDue();
    void reschedule();
    void hangUp();
    void saveImage(int clock, const QByteArray& image);
    void note(const QString& text);

    SimOptions options_;
    QElapsedTimer elapsed_;
    TraceWriter trace_;
    std::unique_ptr<FarEndLine> line_;
    std::unique_ptr<BusSimulator> bus_;
    std::unique_ptr<QSocketNotifier> signalled_;
    QTimer dueTimer_;
    qint64 bytesFromConsole_ = 0;
};

} // namespace sim
