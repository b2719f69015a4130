// From a key press to its frame on the line: the console polling four clocks over a
// pseudo-terminal whose far end answers every poll at once; F5 (START to all clocks) pressed every
// 337 ms, so that the presses fall at every point of the 100 ms tick. Prints how long after each
// press the START frame had crossed the line (its last byte read at the far end), against one tick
// plus the frame's line time.
//
//   keybench [presses]     (default 150: about 50 s)
#include "bench/benchconsole.h"
#include "bench/consoleframes.h"
#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "bus/line.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "console/czasomir.h"
#include "link/timing.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The clocks' side: takes each frame off the line with the time its last byte was read, and
// answers every poll of a clock with a status reply.
class FarEnd {
public:
    explicit FarEnd(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~FarEnd() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::pair<Clock::time_point, QByteArray>> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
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
                    frames_.emplace_back(now, frame);
                }
                const bus::Addressee to = bus::addresseeOf(quint8(frame[1]));
                if (to.kind == bus::Addressee::Clock) {
                    const QByteArray reply =
                        bus::encodeStatus({to.clock, false, false, 12, 34, 0x0326}).frame();
                    const ssize_t written =
                        ::write(fd_, reply.constData(), static_cast<size_t>(reply.size()));
                    Q_UNUSED(written);
                }
            });
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, QByteArray>> frames_;
    std::thread thread_;
};

// F5 as the system delivers it to the window: offered to shortcuts, pressed, released.
void pressF5(QWidget* to) {
    QKeyEvent offer(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
    offer.ignore();
    QCoreApplication::sendEvent(to, &offer);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int presses = argc > 1 ? std::max(10, atoi(argv[1])) : 150;
    TempHome home;
    CzasApplication app(argc, argv);
    RecordingPrompts prompts;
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

    std::vector<Clock::time_point> pressed;
    QEventLoop run;
    QTimer presser;
    presser.setTimerType(Qt::PreciseTimer);
    presser.setInterval(337);
    QObject::connect(&presser, &QTimer::timeout, &form, [&] {
        pressed.push_back(Clock::now());
        pressF5(&form);
        if (int(pressed.size()) == presses) {
            presser.stop();
            QTimer::singleShot(500, &run, &QEventLoop::quit);
        }
    });
    presser.start();
    run.exec();

    const QByteArray start = bus::buildFrame(0, bus::StopwatchStart());
    const auto frames = farEnd.frames();
    std::vector<double> latency;
    int missing = 0, extra = 0, behindBroadcast = 0;
    const double bound = PollPeriodMs + bus::lineTimeNs(start.size()) / 1e6;
    size_t next = 0;
    for (size_t i = 0; i < pressed.size(); ++i) {
        while (next < frames.size() && (frames[next].first < pressed[i] || frames[next].second != start)) {
            if (frames[next].second == start)
                ++extra;
            ++next;
        }
        if (next == frames.size() || (i + 1 < pressed.size() && frames[next].first > pressed[i + 1])) {
            ++missing;
            continue;
        }
        latency.push_back(ms(frames[next].first - pressed[i]));
        // Above the bound because the tick after the press was the time broadcast's, which goes
        // before a command?
        if (latency.back() > bound)
            for (const auto& [when, frame] : frames)
                if (when > pressed[i] && when < frames[next].first &&
                    quint8(frame[1]) == bus::BroadcastAddress) {
                    ++behindBroadcast;
                    break;
                }
        ++next;
    }
    if (latency.empty()) {
        std::fprintf(stderr, "no START frame seen\n");
        return 1;
    }
    const long over = std::count_if(latency.begin(), latency.end(), [bound](double l) { return l > bound; });
    std::printf("presses %zu, START frames %zu, missing %d, extra %d\n", pressed.size(), latency.size(),
                missing, extra);
    std::printf("key -> frame on the line, ms: min %.1f  median %.1f  p99 %.1f  max %.1f\n",
                quantile(latency, 0.0), quantile(latency, 0.5), quantile(latency, 0.99),
                quantile(latency, 1.0));
    std::printf(
        "bound (one tick + the frame's line time) %.1f ms: %ld of %zu above it, %d of them behind a time "
        "broadcast\n",
        bound, over, latency.size(), behindBroadcast);
    return 0;
}
