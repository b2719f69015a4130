// The bus monitor's cost. First the console polls four simulated clocks (the simulator, at the
// line's pace) for 600 ticks with the monitor never opened, then 600 ticks with it open and
// redrawing: the tick-to-tick intervals as the simulator saw the frames arrive, and the window
// thread's CPU, side by side. Then 60 s of junk flooding the line as fast as a pseudo-terminal
// takes it, with the monitor open: the console's CPU, its memory before and after, and the
// largest gap between two frames it sent.
//
//   monitorbench [TICKS] [FLOOD_SECONDS]      (default 600 ticks, 60 s; 0 s: no flood)
//
// CPU time on a machine others share wanders by a few tenths of a per cent of a core. Instructions
// do not: run under callgrind,
//   valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=cg.%p monitorbench 600 0
// and each polling phase is counted on its own and written to a file of its own (cg.<pid>.1 with
// the monitor never opened, cg.<pid>.2 with it open); `callgrind_annotate` reads them.
#include "bus/frame.h"
#include "console/czasomir.h"
#include "link/timing.h"
#include "monitor/busmonitorwindow.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/cputime.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QComboBox>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_ZERO_STATS
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window thread's time in the kernel (timers, the port's reads and writes, waking up), part
// of threadCpuSeconds().
double threadSystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// When each frame from the console had fully arrived at the simulator, in ms.
std::vector<double> framesArrived(const QString& tracePath) {
    std::vector<double> times;
    QFile file(tracePath);
    if (!file.open(QIODevice::ReadOnly))
        return times;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (entry.value(QStringLiteral("dir")).toString() == QLatin1String("rx"))
            times.push_back(entry.value(QStringLiteral("ms")).toDouble());
    }
    return times;
}

struct Phase {
    double cpuSeconds = 0;
    double systemSeconds = 0; // of cpuSeconds
    double wallSeconds = 0;
    std::vector<double> intervals;
};

// Counts the paint events a widget gets: the monitor's list is redrawn when rows came.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// `name` names the phase's callgrind file when run under callgrind.
Phase poll(TForm1& form, int ticks, const char* name) {
    Phase phase;
    form.state().PollingEnabled = 1;
    const double cpu = threadCpuSeconds();
    const double system = threadSystemSeconds();
    const auto start = Clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    runFor(qint64(ticks) * PollPeriodMs);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(name);
    phase.cpuSeconds = threadCpuSeconds() - cpu;
    phase.systemSeconds = threadSystemSeconds() - system;
    phase.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    form.state().PollingEnabled = 0;
    runFor(1000); // a gap on the line between the phases
    return phase;
}

void printPhase(const char* name, const Phase& phase) {
    std::printf(
        "| %s | %zu | %.2f | %.2f | %.2f | %.3f s, %.2f %% | %.3f s |\n", name, phase.intervals.size() + 1,
        percentile(phase.intervals, 0.5), percentile(phase.intervals, 0.99),
        phase.intervals.empty() ? 0.0 : *std::max_element(phase.intervals.begin(), phase.intervals.end()),
        phase.cpuSeconds, 100 * phase.cpuSeconds / phase.wallSeconds, phase.systemSeconds);
}

// Splits the frames' arrival times at the gap between the phases into the two phases' intervals.
void splitIntervals(const std::vector<double>& times, Phase& closed, Phase& open) {
    size_t gapAt = 0;
    double widest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] > widest) {
            widest = times[i] - times[i - 1];
            gapAt = i;
        }
    for (size_t i = 1; i < times.size(); ++i)
        if (i != gapAt)
            (i < gapAt ? closed : open).intervals.push_back(times[i] - times[i - 1]);
}

int pollingWithAndWithout(int ticks) {
    QTemporaryDir traceDir;
    const QString tracePath = traceDir.filePath(QStringLiteral("trace.jsonl"));
    auto sim = std::make_unique<SimProcess>(QStringLiteral("clocksim"),
                                            QStringList{QStringLiteral("--trace-json"), tracePath});
    TForm1 form(systemDeviceTable());
    if (!sim->isReady() || control<QComboBox>(form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
        return std::fprintf(stderr, "the simulator did not start\n"), 1;
    control<QPushButton>(form, "Button_polacz")->click();
    form.state().PollingEnabled = 0;
    runFor(500);

    Phase closed = poll(form, ticks, "monitor never opened");
    // Opened between the phases: its first drawing of the whole window is no part of what it costs
    // while the console polls.
    BusMonitorWindow& monitor = *form.busMonitor();
    monitor.show();
    runFor(1000);
    auto* list = monitor.findChild<QTableView*>(QStringLiteral("trafficList"));
    PaintCounter listPaints(list->viewport());
    const qint64 rowsBefore = static_cast<qint64>(monitor.capture().rows().size());
    Phase open = poll(form, ticks, "monitor open");
    const qint64 rows = static_cast<qint64>(monitor.capture().rows().size()) - rowsBefore;
    // The list follows the line: it shows every row captured, and its last row is on screen.
    const bool followed =
        list->model()->rowCount() == static_cast<int>(monitor.capture().rows().size()) &&
        list->indexAt(QPoint(2, list->viewport()->height() - 2)).row() == list->model()->rowCount() - 1;
    sim.reset(); // completes the trace
    splitIntervals(framesArrived(tracePath), closed, open);

    std::printf("Polling four simulated clocks, %d ticks each way\n\n", ticks);
    std::printf(
        "| Monitor | Frames | Tick to tick median (ms) | p99 (ms) | max (ms) | Window thread CPU | of it "
        "in the kernel |\n"
        "|---|---|---|---|---|---|---|\n");
    printPhase("never opened", closed);
    printPhase("open", open);
    const double added = 100 * (open.cpuSeconds / open.wallSeconds - closed.cpuSeconds / closed.wallSeconds);
    // The list redrawn five times a second or more, following the line, may add at most half a per
    // cent of a core. A monitor that redrew less, or fell behind, would cost less and prove nothing:
    // the redraws are counted (the list is redrawn at a refresh that brought rows, and rows come at
    // every refresh while four clocks are polled) and the list's end checked.
    constexpr double MostAdded = 0.5;
    constexpr double LeastRedraws = 4.5; // a second; five, less a refresh lost now and then
    const double redraws = listPaints.count / open.wallSeconds;
    const bool cheap = added <= MostAdded;
    const bool live = redraws >= LeastRedraws && followed;
    std::printf("\nRows captured while open: %lld; the list was redrawn %d times (%.2f a second), %s.\n"
                "The monitor adds %.2f %% of one core (target: at most %.1f %%, redrawn at least %.1f times "
                "a second): %s.\n"
                "One run's figure wanders by a few tenths of a per cent on a shared machine: quote the "
                "median of several runs.\n\n",
                rows, listPaints.count, redraws,
                followed ? "showing the last row captured" : "NOT at its end", added, MostAdded, LeastRedraws,
                cheap && live ? "target met"
                : live        ? "TARGET MISSED (too costly)"
                              : "TARGET MISSED (the list did not follow the line)");
    return cheap && live ? 0 : 1;
}

// The clocks' end of a line that floods the console with junk: random bytes, a stray 0x5A among
// them now and then, written as fast as the pseudo-terminal takes them; and notes when each frame
// from the console arrived.
class Flood {
public:
    explicit Flood(int fd) : fd_(fd), writer_([this] { write(); }), reader_([this] { read(); }) {}
    ~Flood() { stop(); }
    void stop() {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        if (reader_.joinable())
            reader_.join();
    }
    std::atomic<qint64> written{0};
    std::vector<Clock::time_point> frames; // read only once the flood has stopped

private:
    void write() {
        std::mt19937 random(7);
        QByteArray junk(4096, '\0');
        while (!stop_) {
            for (char& byte : junk)
                byte = static_cast<char>(random() & 0xFF);
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::write(fd_, junk.constData(), static_cast<size_t>(junk.size()));
            if (n > 0)
                written += n;
        }
    }
    void read() {
        QByteArray pending;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, static_cast<int>(n));
            // The console's frames, start byte first; a frame's end is its length byte's.
            while (pending.size() >= 3 && pending.size() >= bus::frameSize(quint8(pending[2]))) {
                frames.push_back(Clock::now());
                pending.remove(0, bus::frameSize(quint8(pending[2])));
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
    std::thread reader_;
};

int junkFlood(int seconds) {
    VirtualPort line(QStringLiteral("floodport"));
    auto devices = std::make_shared<FakeDeviceTable::Contents>(
        FakeDeviceTable::Contents{true, {{QStringLiteral("pty"), QStringLiteral("floodport")}}});
    TForm1 form(std::make_unique<FakeDeviceTable>(devices));
    form.busMonitor()->show();
    control<QPushButton>(form, "Button_polacz")->click();
    if (!line.isValid() || form.state().PollingEnabled != 1)
        return std::fprintf(stderr, "the console did not connect\n"), 1;
    runFor(2000);

    const qint64 rssBefore = residentKiB();
    QList<qint64> rss;
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    std::unique_ptr<Flood> flood = std::make_unique<Flood>(line.farEnd());
    for (int step = 0; step < 6; ++step) {
        runFor(qint64(seconds) * 1000 / 6);
        rss << residentKiB();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double used = processCpuSeconds() - cpu;
    flood->stop();
    const qint64 flooded = flood->written;
    const std::vector<Clock::time_point> frames = flood->frames;

    double widest = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        widest =
            std::max(widest, std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count());
    BusMonitorWindow& monitor = *form.busMonitor();
    const int bound = monitor::BusCapture::DefaultRowBound;
    // What the capture may hold: its rows and the list's copies of them, and each row's bytes in a
    // heap block of their own (Qt's array header, the bytes, a terminating zero, malloc's rounding).
    const qint64 boundKiB = qint64(bound) *
                            (2 * qint64(sizeof(monitor::CaptureRow)) + monitor::BusCapture::KeptBytes + 40) /
                            1024;
    QStringList samples;
    for (qint64 kib : rss)
        samples << QString::number(kib);
    std::printf("Junk flood, %.1f s, monitor open\n\n", wall);
    std::printf("- junk written: %.1f MiB (%.1f MiB/s)\n", double(flooded) / 1048576,
                double(flooded) / 1048576 / wall);
    std::printf("- console CPU: %.2f s, %.1f %% of one core\n", used, 100 * used / wall);
    std::printf("- frames sent: %zu; largest gap between two: %.1f ms\n", frames.size(), widest);
    std::printf(
        "- rows kept: %zu, dropped: %lld; line: %d bad checksums, %d refused lengths, %lld junk bytes\n",
        monitor.capture().rows().size(), monitor.capture().droppedRows(),
        monitor.capture().stats().line().badChecksums, monitor.capture().stats().line().refusedLengths,
        monitor.capture().stats().line().junkBytes);
    std::printf("- VmRSS before: %lld KiB; every %d s: %s KiB; capture bound about %lld KiB\n", rssBefore,
                seconds / 6, qPrintable(samples.join(QLatin1Char(' '))), boundKiB);
    // Bounded means: once the capture is full, memory stops growing. The growth up to then is set
    // beside the estimate of what the rows hold; the rest is the heap's own slack.
    const bool flat = rss.last() - rss.at(rss.size() / 2) <= 2048;
    std::printf(
        "- growth %lld KiB for %zu rows kept (%.0f bytes a row; rows alone about %lld KiB); flat over "
        "the second half: %s\n",
        rss.last() - rssBefore, monitor.capture().rows().size(),
        1024.0 * double(rss.last() - rssBefore) /
            double(std::max<size_t>(1, monitor.capture().rows().size())),
        boundKiB, flat ? "yes" : "NO");
    return flat && widest < 2 * PollPeriodMs + 50 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int ticks = argc > 1 ? std::max(100, atoi(argv[1])) : 600;
    const int seconds = argc > 2 ? atoi(argv[2]) : 60;
    TempHome home;
    CzasApplication app(argc, argv);
    RecordingPrompts prompts;
    int failures = pollingWithAndWithout(ticks);
    if (seconds > 0)
        failures += junkFlood(std::max(6, seconds));
    if (!prompts.boxes().isEmpty())
        std::printf("reports: %s\n", qPrintable(prompts.boxes().join(QStringLiteral("; "))));
    return failures == 0 ? 0 : 1;
}
