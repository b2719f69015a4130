// Firmware transfer against the line's own limit.
//
// The largest firmware file (8192 bytes: an image of 8188 bytes in 128 blocks) goes through the
// real firmware window and transfer code of the console to the simulator, paced at 19200 baud,
// whose loader answers each block at once (no reply delay, no flash time). The prompts answer at
// once, so the blocking pauses take no time.
//
// On Linux over the simulator's virtual port. The Windows build runs under Wine against the Linux
// simulator, whose pseudo-terminal is a COM port of the Wine prefix (support/simulatedclocks.h;
// bench/run-firmware-bench-wine.sh sets it up).
//
// Timed in this process: from the pause after FirmwareEnter, right before the first block is
// written, to the pause after the last acknowledgement has been taken in. The simulator's trace
// gives a second view: from the moment the first block began to arrive to the moment the last "!"
// was handed over. The limit: 128 frames of 69 bytes and 128 one-byte acknowledgements, 10 bits a
// byte at 19200 baud (4.667 s; firmwarelimit.h). CPU: this process's user and system time over the
// same span.
#include "bench/firmwarelimit.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "maintenance/ustawienia.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/cputime.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <cstdio>
#include <optional>

namespace {

using namespace firmwarelimit;

// Under Wine each block's round trip passes through Wine's server several times: Win32's serial
// calls alone take 1.02 to 1.05 times the line's time there (bench/serial_floor_win.cpp).
#ifdef Q_OS_WIN
constexpr double TargetRatio = 1.10;
#else
constexpr double TargetRatio = 1.03;
#endif
constexpr double TargetCpu = 0.05;
constexpr int Runs = 3;

// Seconds from the first block's first byte on the line to the last acknowledgement handed over,
// by the simulator's clock.
std::optional<double> traceSpan(const QString& traceFile) {
    QFile trace(traceFile);
    if (!trace.open(QIODevice::ReadOnly))
        return std::nullopt;
    double firstBlockArrived = -1;
    double lastAck = -1;
    for (const QByteArray& line : trace.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString text = entry.value(QStringLiteral("text")).toString();
        const double ms = entry.value(QStringLiteral("ms")).toDouble();
        if (firstBlockArrived < 0 && entry.value(QStringLiteral("dir")) == QStringLiteral("rx") &&
            text == QStringLiteral("firmware block 0"))
            firstBlockArrived = ms;
        if (entry.value(QStringLiteral("dir")) == QStringLiteral("tx") &&
            text.endsWith(QStringLiteral("acknowledges block %1").arg(Blocks - 1)))
            lastAck = ms;
    }
    if (firstBlockArrived < 0 || lastAck < 0)
        return std::nullopt;
    return (lastAck - firstBlockArrived) / 1000.0 + FrameBytes * ByteSeconds;
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    std::optional<double> traceSeconds;
    bool completed = false;
};

std::optional<Result> runOnce(const TempHome& home, SimulatedClocks& clocks) {
    RecordingPrompts prompts;
    std::optional<Result> result;
    {
        if (!clocks.start({QStringLiteral("--reply-delay-ms"), QStringLiteral("0"),
                           QStringLiteral("--flash-ms"), QStringLiteral("0")}))
            return std::nullopt;
        TForm1 form(systemDeviceTable());
        auto* ports = control<QComboBox>(form, "ComCombo");
        const int listed = ports->findText(clocks.portName());
        if (listed < 0)
            return std::nullopt;
        ports->setCurrentIndex(listed);
        control<QPushButton>(form, "Button_polacz")->click();
        if (!form.comPort().Connected())
            return std::nullopt;

        auto window = form.firmwareWindow();
        window->show();
        prompts.nextFile =
            writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(testImage(ImageSize)));
        window->Button1Click();
        if (!control<QPushButton>(*window, "ButtonStart")->isEnabled())
            return std::nullopt;

        // The first 2000 ms pause comes right before the first block, the second right after the
        // last acknowledgement.
        QElapsedTimer clock;
        double cpuAtStart = 0;
        Result r;
        int pauses = 0;
        prompts.whileSleeping = [&](int ms) {
            if (ms != 2000)
                return;
            if (++pauses == 1) {
                cpuAtStart = processCpuSeconds();
                clock.start();
            } else {
                r.seconds = clock.nsecsElapsed() / 1e9;
                r.cpu = processCpuSeconds() - cpuAtStart;
            }
        };
        control<QPushButton>(*window, "ButtonStart")->click();
        r.completed =
            pauses == 2 && prompts.boxes().contains(QStringLiteral("information: Aktualizacja zakonczona"));
        result = r;
    }
    clocks.end(); // the simulator completes its trace as it ends
    result->traceSeconds = traceSpan(clocks.trace());
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempHome home;
    CzasApplication app(argc, argv);

    SimulatedClocks clocks(home.path());
    if (!clocks.available()) {
        std::printf("no simulator: under Wine, run by bench/run-firmware-bench-wine.sh\n");
        return 1;
    }
    std::printf("firmware transfer, %d blocks, line limit %.3f s\n", Blocks, LineLimit);
    bool met = true;
    for (int run = 1; run <= Runs; ++run) {
        const auto result = runOnce(home, clocks);
        if (!result || !result->completed) {
            std::printf("run %d: the transfer did not complete\n", run);
            return 1;
        }
        const double ratio = result->seconds / LineLimit;
        const double cpuShare = result->cpu / result->seconds;
        std::printf("run %d: %.3f s (ratio %.4f), console CPU %.2f %% of one core", run, result->seconds,
                    ratio, cpuShare * 100);
        if (result->traceSeconds)
            std::printf(", simulator's trace %.3f s (ratio %.4f)", *result->traceSeconds,
                        *result->traceSeconds / LineLimit);
        std::printf("\n");
        met = met && ratio <= TargetRatio && cpuShare <= TargetCpu;
    }
    std::printf("target (ratio <= %.2f, CPU <= %.0f %%): %s\n", TargetRatio, TargetCpu * 100,
                met ? "met" : "missed");
    return met ? 0 : 2;
}
