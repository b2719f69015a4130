// The console polling four clocks over a pseudo-terminal whose far end answers every frame to a
// clock at once. Prints how evenly the frames leave (tick to tick on the wire), how soon a reply
// reaches its clock's panel, and how much of one core the console's window thread uses.
//
//   pollbench [ticks]     (default 650, about 65 s)
#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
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
#include <poll.h>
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
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            const auto now = Clock::now();
            if (n <= 0)
                continue;
            pending.append(buffer, static_cast<int>(n));
            while (!pending.isEmpty()) {
                if (quint8(pending[0]) != bus::StartByte) {
                    pending.remove(0, 1);
                    continue;
                }
                if (pending.size() < 3 || pending.size() < bus::frameSize(quint8(pending[2])))
                    break;
                const quint8 address = quint8(pending[1]);
                pending.remove(0, bus::frameSize(quint8(pending[2])));
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(now);
                }
                const bus::Addressee to = bus::addresseeOf(address);
                if (to.kind == bus::Addressee::Clock)
                    answer(to.clock);
            }
        }
    }

    void answer(int clock) {
        const int number = ++replies % 10000;
        const QByteArray frame =
            bus::encodeStatus({clock, false, false, number / 100, number % 100, 0x0326}).frame();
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

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int ticks = argc > 1 ? std::max(100, atoi(argv[1])) : 650;
    TempHome home;
    CzasApplication app(argc, argv);
    RecordingPrompts prompts;
    VirtualPort line(QStringLiteral("benchport"));
    if (!line.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    auto devices = std::make_shared<FakeDeviceTable::Contents>(
        FakeDeviceTable::Contents{true, {{QStringLiteral("pty"), QStringLiteral("benchport")}}});
    TForm1 form(std::make_unique<FakeDeviceTable>(devices));
    control<QPushButton>(form, "Button_polacz")->click();
    if (form.state().PollingEnabled != 1) {
        std::fprintf(stderr, "console did not connect: %s\n", qPrintable(prompts.boxes().join("; ")));
        return 1;
    }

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

    const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallStart = Clock::now();
    QEventLoop run;
    QTimer::singleShot(ticks * PollPeriodMs + 50, Qt::PreciseTimer, &run, &QEventLoop::quit);
    run.exec();
    const double cpuUsed = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    const double wall = ms(Clock::now() - wallStart) / 1000.0;

    const auto frames = farEnd.frameTimes();
    std::vector<double> intervals;
    for (size_t i = 1; i < frames.size(); ++i)
        intervals.push_back(ms(frames[i] - frames[i - 1]));
    const Summary tick = summarise(intervals);
    const Summary latency = summarise(panelLatency);

    std::printf("ticks run              %d (%.1f s)\n", ticks, wall);
    std::printf("frames on the wire     %zu\n", frames.size());
    std::printf("tick to tick, ms       median %.2f  p99 %.2f  max %.2f\n", tick.median, tick.p99, tick.max);
    std::printf("replies on a panel     %zu\n", latency.count);
    std::printf("reply to panel, ms     median %.2f  p99 %.2f  max %.2f\n", latency.median, latency.p99,
                latency.max);
    std::printf("window thread CPU      %.2f s, %.2f %% of one core\n", cpuUsed, 100.0 * cpuUsed / wall);
    std::printf("gauges                 %d %d %d %d\n", form.clockPanel(1)->gauge(),
                form.clockPanel(2)->gauge(), form.clockPanel(3)->gauge(), form.clockPanel(4)->gauge());
    if (!prompts.boxes().isEmpty())
        std::printf("reports                %s\n", qPrintable(prompts.boxes().join("; ")));
    form.state().PollingEnabled = 0;
    return 0;
}
