// The console polling four clocks over a pseudo-terminal whose far end answers every frame to a
// clock at once. Prints how evenly the frames leave (tick to tick on the wire), how soon a reply
// reaches its clock's panel, and how much of one core the console uses, side by side with its
// alerts and event log off (as before they existed) and on, in alternating segments of one run.
// With them on, the event log is written to its daily files, and clock 4's supply swings between
// 9,50 V and 11,42 V every 2 s, so an alert is raised and cleared (two lines in the log, the panel
// marked and unmarked, the menu bar's count changed) every 4 s: far more than at any venue.
//
//   pollbench [ticks per segment] [pairs of segments]     (default 300 and 3: about 3 minutes)
#include "bench/benchconsole.h"
#include "bench/consoleframes.h"
#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "eventlog/eventlog.h"
#include "link/timing.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double cpuSeconds(clockid_t which) {
    timespec t{};
    clock_gettime(which, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The clocks' side: takes each frame off the line, notes when it came, and answers a frame to
// clock n with a status reply whose time is a running number, so the panel's text tells which
// reply it shows.
class FarEnd {
public:
    explicit FarEnd(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~FarEnd() {
        stop_ = true;
        thread_.join();
    }

    std::vector<Clock::time_point> frameTimes() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // When the reply now shown as `text` on clock n's panel was written; nothing if unknown.
    std::optional<Clock::time_point> replyWritten(int clock, const QString& text) {
        std::lock_guard lock(mutex_);
        const auto it = replies_.find({clock, text});
        if (it == replies_.end())
            return std::nullopt;
        return it->second;
    }

private:
    void run() {
        QByteArray pending;
        while (!stop_) {
            if (!readFromConsole(fd_, pending))
                continue;
            const auto now = Clock::now();
            takeFrames(pending, [this, now](const QByteArray& frame) {
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(now);
                }
                const bus::Addressee to = bus::addresseeOf(quint8(frame[1]));
                if (to.kind == bus::Addressee::Clock)
                    answer(to.clock);
            });
        }
    }

    void answer(int clock) {
        const int number = ++replies % 10000;
        // Clock 4's supply: 9,50 V (raw 670) and 11,42 V (raw 806) in turns of SwingMs.
        const bool low =
            clock == bus::ClockCount &&
            (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() /
             SwingMs) %
                    2 ==
                1;
        const quint16 raw = low ? 670 : 0x0326;
        const QByteArray frame =
            bus::encodeStatus({clock, false, false, number / 100, number % 100, raw}).frame();
        const QString text = QStringLiteral("%1:%2")
                                 .arg(number / 100, 2, 10, QLatin1Char('0'))
                                 .arg(number % 100, 2, 10, QLatin1Char('0'));
        {
            std::lock_guard lock(mutex_);
            replies_[{clock, text}] = Clock::now();
        }
        const ssize_t written = ::write(fd_, frame.constData(), static_cast<size_t>(frame.size()));
        Q_UNUSED(written);
    }

    static constexpr int SwingMs = 2000;
    const Clock::time_point started_ = Clock::now();
    int fd_;
    int replies = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Clock::time_point> frames_;
    std::map<std::pair<int, QString>, Clock::time_point> replies_;
    std::thread thread_;
};

struct Summary {
    double median = 0, p99 = 0, max = 0;
    size_t count = 0;
};

Summary summarise(std::vector<double> values) {
    Summary s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const size_t rank = static_cast<size_t>(std::ceil(q * double(values.size())));
        return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
    };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = values.back();
    return s;
}
} // namespace

// What one segment of the run measured.
struct Segment {
    bool alertsOn = false;
    std::vector<double> intervals; // tick to tick on the wire, ms
    std::vector<double> latency;   // reply to panel, ms
    double wall = 0;               // s
    double windowCpu = 0;          // s, the window thread
    double processCpu = 0;         // s, every thread: the far end's, the log writer's too
    int logLines = 0;              // entries added to the log
};

double percentOfCore(double cpu, double wall) {
    return wall > 0 ? 100.0 * cpu / wall : 0;
}

void printMode(const char* name, const std::vector<Segment>& segments, bool alertsOn) {
    std::vector<double> intervals, latency;
    double wall = 0, windowCpu = 0, processCpu = 0;
    int lines = 0;
    for (const Segment& s : segments) {
        if (s.alertsOn != alertsOn)
            continue;
        intervals.insert(intervals.end(), s.intervals.begin(), s.intervals.end());
        latency.insert(latency.end(), s.latency.begin(), s.latency.end());
        wall += s.wall;
        windowCpu += s.windowCpu;
        processCpu += s.processCpu;
        lines += s.logLines;
    }
    const Summary tick = summarise(intervals);
    const Summary reply = summarise(latency);
    std::printf(
        "%-22s frames %zu  tick to tick ms median %.2f p99 %.2f max %.2f  reply to panel ms median %.2f "
        "p99 %.2f max %.2f  window thread %.3f %%  process %.3f %% of one core  log lines %d\n",
        name, tick.count + 0, tick.median, tick.p99, tick.max, reply.median, reply.p99, reply.max,
        percentOfCore(windowCpu, wall), percentOfCore(processCpu, wall), lines);
}

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int ticks = argc > 1 ? std::max(100, atoi(argv[1])) : 300;
    const int pairs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    TempHome home;
    CzasApplication app(argc, argv);
    RecordingPrompts prompts;
    // The event log as the program keeps it, in the temporary home's state folder.
    EventLog log(home.state() + QStringLiteral("/czasomir/log"));
    setEventLog(&log);
    VirtualPort line(QStringLiteral("benchport"));
    if (!line.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const auto console = connectedBenchConsole(QStringLiteral("benchport"), prompts);
    if (!console)
        return 1;
    TForm1& form = *console;

    FarEnd farEnd(line.farEnd());
    std::vector<double> panelLatency;
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        QObject::connect(clockControl<QLineEdit>(form, "Z%1czas", clock), &QLineEdit::textChanged, &form,
                         [&farEnd, &panelLatency, clock](const QString& text) {
                             const auto now = Clock::now();
                             if (const auto written = farEnd.replyWritten(clock, text))
                                 panelLatency.push_back(ms(now - *written));
                         });
    }
    int logLines = 0;
    QObject::connect(&log, &EventLog::added, &form, [&logLines] { ++logLines; });

    ConsolePreferences off = form.preferences();
    off.alertsOn = false;
    const ConsolePreferences on = form.preferences();
    std::vector<Segment> segments;
    // Off, on, off, on, ...: the two modes side by side under the same load.
    for (int i = 0; i < 2 * pairs; ++i) {
        Segment segment;
        segment.alertsOn = i % 2 == 1;
        form.applyPreferences(segment.alertsOn ? on : off);
        const size_t framesBefore = farEnd.frameTimes().size();
        const size_t latencyBefore = panelLatency.size();
        const int linesBefore = logLines;
        const double windowBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wallStart = Clock::now();
        QEventLoop run;
        QTimer::singleShot(ticks * PollPeriodMs, Qt::PreciseTimer, &run, &QEventLoop::quit);
        run.exec();
        log.waitForWrites(10'000);
        segment.windowCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - windowBefore;
        segment.processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        segment.wall = ms(Clock::now() - wallStart) / 1000.0;
        segment.logLines = logLines - linesBefore;
        const auto frames = farEnd.frameTimes();
        // Within the segment: from its second frame, so no interval spans the switch.
        for (size_t f = framesBefore + 1; f < frames.size(); ++f)
            segment.intervals.push_back(ms(frames[f] - frames[f - 1]));
        segment.latency.assign(panelLatency.begin() + long(latencyBefore), panelLatency.end());
        const Summary tick = summarise(segment.intervals);
        std::printf(
            "segment %d, alerts and log %-3s  %.1f s  tick p99 %.2f ms max %.2f ms  window thread %.3f %%  "
            "process %.3f %% of one core  log lines %d\n",
            i + 1, segment.alertsOn ? "on" : "off", segment.wall, tick.p99, tick.max,
            percentOfCore(segment.windowCpu, segment.wall), percentOfCore(segment.processCpu, segment.wall),
            segment.logLines);
        std::fflush(stdout);
        segments.push_back(std::move(segment));
    }

    std::printf("\n%d ticks per segment, %d pairs\n", ticks, pairs);
    printMode("alerts and log off", segments, false);
    printMode("alerts and log on", segments, true);
    std::printf("added CPU per pair (on - off), %% of one core:");
    for (int p = 0; p < pairs; ++p) {
        const Segment& a = segments[size_t(2 * p)];
        const Segment& b = segments[size_t(2 * p + 1)];
        std::printf("  window %+.3f process %+.3f",
                    percentOfCore(b.windowCpu, b.wall) - percentOfCore(a.windowCpu, a.wall),
                    percentOfCore(b.processCpu, b.wall) - percentOfCore(a.processCpu, a.wall));
    }
    std::printf("\ngauges                 %d %d %d %d\n", form.clockPanel(1)->gauge(),
                form.clockPanel(2)->gauge(), form.clockPanel(3)->gauge(), form.clockPanel(4)->gauge());
    if (!prompts.boxes().isEmpty())
        std::printf("reports                %s\n", qPrintable(prompts.boxes().join("; ")));
    form.state().PollingEnabled = 0;
    setEventLog(nullptr);
    return 0;
}
