/*
 * Runs the bus simulator against a real line end under Qt's event loop. start() opens the line,
 * builds the BusSimulator on elapsed_, and routes the console's bytes to readFromConsole(). After
 * each input and each run, the single-shot timer is armed again for the next due event. Traces go
 * to trace_ and finished firmware images to files. On Unix, SIGINT, SIGTERM and SIGHUP quit the
 * loop through a pipe, and a configured hang-up, by time or by byte count, closes the line.
 */
#include "sim/clocksimapp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTime>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sim {

#ifdef Q_OS_UNIX
namespace {
// The read end is watched by the notifier and the write end is used by the handler; both are -1
// until catchSignals() runs.
int signalPipe[2] = {-1, -1};

// The handler only writes one byte, whose value the reader discards.
void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace
#endif

ClockSimApp::ClockSimApp(const SimOptions& options)
    : options_(options), trace_(options.traceJson), line_(makeFarEndLine(options.port, options.name)) {
    elapsed_.start();
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &ClockSimApp::runDue);
}

ClockSimApp::~ClockSimApp() = default;

void ClockSimApp::catchSignals() {
#ifdef Q_OS_UNIX
    // Signals arrive through a pipe, so the event loop ends and the port entry is removed as usual.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    signalled_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(signalled_.get(), &QSocketNotifier::activated, this, [] {
        char byte = 0;
        // Drains every pending byte (the read end does not block), so several signals lead to one
        // quit.
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

void ClockSimApp::start() {
    catchSignals();
    line_->open();
    connect(line_.get(), &FarEndLine::received, this, &ClockSimApp::readFromConsole);
    connect(line_.get(), &FarEndLine::lost, this, &ClockSimApp::lineLost);

    SimConfig config = options_.config;
    // The real-time clocks start at the local time of day.
    config.timeOfDayMs = QTime::currentTime().msecsSinceStartOfDay();
    bus_ = std::make_unique<BusSimulator>(
        config, [this] { return elapsed_.nsecsElapsed(); }, [this](const TraceEntry& e) { trace_.write(e); },
        [this](int clock, const QByteArray& image) { saveImage(clock, image); });

    QStringList present;
    for (int clock : config.clocks)
        present << QString::number(clock);
    note(QStringLiteral("port %1, clocks %2, seed %3%4")
             .arg(line_->description(), present.join(QLatin1Char(',')))
             .arg(config.seed)
             .arg(config.paced ? QString() : QStringLiteral(", no pacing")));

    // A negative hangupAfterMs means no timed hang-up.
    if (config.faults.hangupAfterMs >= 0)
        QTimer::singleShot(config.faults.hangupAfterMs, Qt::PreciseTimer, this, &ClockSimApp::hangUp);
}

void ClockSimApp::readFromConsole(const QByteArray& bytes) {
    // With a hang-up after a number of bytes, the bytes past it are lost with the line.
    const qint64 limit = options_.config.faults.hangupAfterBytes;
    // The clamp keeps the count between zero and the bytes given. With a limit of 100, 95 already
    // taken and 10 arriving, 5 are taken, the total reaches 100 and the line hangs up.
    const qint64 taken =
        limit < 0 ? bytes.size() : std::clamp<qint64>(limit - bytesFromConsole_, 0, bytes.size());
    bytesFromConsole_ += taken;
    bus_->receive(bytes.left(taken));
    // Hanging up returns before reschedule().
    if (limit >= 0 && bytesFromConsole_ >= limit) {
        hangUp();
        return;
    }
    reschedule();
}

void ClockSimApp::lineLost(const QString& why) {
    note(QStringLiteral("line lost: %1").arg(why));
    std::fprintf(stderr, "czasomir-clocksim: the port %s has gone: %s\n", qPrintable(line_->description()),
                 qPrintable(why));
    // The event loop ends with exit code 1.
    QCoreApplication::exit(1);
}

void ClockSimApp::runDue() {
    // The timer counts whole milliseconds and is started for the whole milliseconds before the
    // moment due; the rest, under a millisecond, is slept here, so a block's "!" is not held back
    // by up to a millisecond on every block of a firmware transfer.
    if (const auto due = bus_->nextDue()) {
        // Only a remainder under 2 ms is slept. Anything larger is left for reschedule(), and
        // runDue() then does only what is already due.
        const qint64 early = *due - elapsed_.nsecsElapsed();
        if (early > 0 && early < 2'000'000)
            std::this_thread::sleep_for(std::chrono::nanoseconds(early));
    }
    const QByteArray out = bus_->runDue();
    if (!out.isEmpty())
        line_->write(out);
    reschedule();
}

void ClockSimApp::reschedule() {
    const auto due = bus_->nextDue();
    if (!due)
        return;
    const qint64 wait = *due - elapsed_.nsecsElapsed();
    // Truncated to whole milliseconds: a wait of 3.7 ms starts a 3 ms timer, and runDue() sleeps
    // the rest. An overdue event fires at once.
    const int ms = wait <= 0 ? 0 : static_cast<int>(wait / 1'000'000);
    dueTimer_.start(ms);
}

void ClockSimApp::hangUp() {
    line_->close();
    note(options_.port.isEmpty() ? QStringLiteral("line hung up: pseudo-terminal closed, port entry removed")
                                 : QStringLiteral("line hung up: port closed"));
}

void ClockSimApp::saveImage(int clock, const QByteArray& image) {
    if (options_.firmwareOut.isEmpty())
        return;
    // The time stamp goes down to milliseconds, so successive images of one clock get separate
    // files.
    const QString path =
        QStringLiteral("%1/clock%2-%3.bin")
            .arg(options_.firmwareOut)
            .arg(clock)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    QDir().mkpath(options_.firmwareOut);
    QFile file(path);
    // A short write counts as a failure.
    if (file.open(QIODevice::WriteOnly) && file.write(image) == image.size())
        note(QStringLiteral("firmware image written to %1").arg(path));
    else
        note(QStringLiteral("cannot write the firmware image %1: %2").arg(path, file.errorString()));
}

void ClockSimApp::note(const QString& text) {
    // Note times are the raw elapsed time, the same base the simulator's clock reads.
    trace_.write(TraceEntry{elapsed_.nsecsElapsed(), TraceEntry::Note, {}, text});
}

} // namespace sim
