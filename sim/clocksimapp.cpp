#include "sim/clocksimapp.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

ClockSimApp::ClockSimApp(const SimOptions& options)
    : options_(options), trace_(options.traceJson), port_(options.name) {
    elapsed_.start();
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &ClockSimApp::runDue);
}

ClockSimApp::~ClockSimApp() = default;

void ClockSimApp::start() {
    // Signals arrive through a pipe, so the event loop ends and the port entry is removed as usual.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    signalled_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(signalled_.get(), &QSocketNotifier::activated, this, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    port_.open();

    SimConfig config = options_.config;
    config.timeOfDayMs = QTime::currentTime().msecsSinceStartOfDay();
    bus_ = std::make_unique<BusSimulator>(
        config, [this] { return elapsed_.nsecsElapsed(); }, [this](const TraceEntry& e) { trace_.write(e); },
        [this](int clock, const QByteArray& image) { saveImage(clock, image); });

    QStringList present;
    for (int clock : config.clocks)
        present << QString::number(clock);
    note(QStringLiteral("port %1 -> %2, clocks %3, seed %4%5")
             .arg(port_.linkPath(), port_.slavePath(), present.join(QLatin1Char(',')))
             .arg(config.seed)
             .arg(config.paced ? QString() : QStringLiteral(", no pacing")));

    readable_ = std::make_unique<QSocketNotifier>(port_.masterFd(), QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &ClockSimApp::readFromConsole);
    writable_ = std::make_unique<QSocketNotifier>(port_.masterFd(), QSocketNotifier::Write);
    writable_->setEnabled(false);
    connect(writable_.get(), &QSocketNotifier::activated, this, &ClockSimApp::flushPending);

    if (config.faults.hangupAfterMs >= 0)
        QTimer::singleShot(config.faults.hangupAfterMs, Qt::PreciseTimer, this, &ClockSimApp::hangUp);
}

void ClockSimApp::readFromConsole() {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(port_.masterFd(), buffer, sizeof buffer);
        if (n > 0) {
            // With a hang-up after a number of bytes, the bytes past it are lost with the line.
            const qint64 limit = options_.config.faults.hangupAfterBytes;
            const qint64 taken = limit < 0 ? n : std::min<qint64>(n, limit - bytesFromConsole_);
            bytesFromConsole_ += taken;
            bus_->receive(QByteArray(buffer, int(taken)));
            if (limit >= 0 && bytesFromConsole_ >= limit) {
                hangUp();
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: all read; EIO cannot happen while the simulator holds the slave side
    }
    reschedule();
}

void ClockSimApp::runDue() {
    // The timer counts whole milliseconds and is started for the whole milliseconds before the
    // moment due; the rest, under a millisecond, is slept here, so a block's "!" is not held back
    // by up to a millisecond on every block of a firmware transfer.
    if (const auto due = bus_->nextDue()) {
        const qint64 early = *due - elapsed_.nsecsElapsed();
        if (early > 0 && early < 2'000'000)
            std::this_thread::sleep_for(std::chrono::nanoseconds(early));
    }
    const QByteArray out = bus_->runDue();
    if (!out.isEmpty())
        writeToConsole(out);
    reschedule();
}

void ClockSimApp::reschedule() {
    const auto due = bus_->nextDue();
    if (!due)
        return;
    const qint64 wait = *due - elapsed_.nsecsElapsed();
    const int ms = wait <= 0 ? 0 : static_cast<int>(wait / 1'000'000);
    dueTimer_.start(ms);
}

void ClockSimApp::writeToConsole(const QByteArray& bytes) {
    if (port_.masterFd() < 0)
        return;
    pending_.append(bytes);
    flushPending();
}

void ClockSimApp::flushPending() {
    while (!pending_.isEmpty() && port_.masterFd() >= 0) {
        const ssize_t n =
            ::write(port_.masterFd(), pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // full: wait until the pseudo-terminal takes more
        }
    }
    if (writable_)
        writable_->setEnabled(!pending_.isEmpty() && port_.masterFd() >= 0);
}

void ClockSimApp::hangUp() {
    readable_.reset();
    writable_.reset();
    pending_.clear();
    port_.hangUp();
    note(QStringLiteral("line hung up: pseudo-terminal closed, port entry removed"));
}

void ClockSimApp::saveImage(int clock, const QByteArray& image) {
    if (options_.firmwareOut.isEmpty())
        return;
    const QString path =
        QStringLiteral("%1/clock%2-%3.bin")
            .arg(options_.firmwareOut)
            .arg(clock)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    QDir().mkpath(options_.firmwareOut);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(image) == image.size())
        note(QStringLiteral("firmware image written to %1").arg(path));
    else
        note(QStringLiteral("cannot write the firmware image %1: %2").arg(path, file.errorString()));
}

void ClockSimApp::note(const QString& text) {
    trace_.write(TraceEntry{elapsed_.nsecsElapsed(), TraceEntry::Note, {}, text});
}

} // namespace sim
