// Firmware transfer against the line's own limit.
//
// The largest firmware file (8192 bytes: an image of 8188 bytes in 128 blocks) goes through the
// real firmware window and transfer code of the console to the simulator, paced at 19200 baud,
// whose loader answers each block at once (no reply delay, no flash time). The prompts answer at
// once, so the blocking pauses take no time.
//
// Timed in this process: from the pause after FirmwareEnter, right before the first block is
// written, to the pause after the last acknowledgement has been taken in. The simulator's trace
// gives a second view: from the moment the first block began to arrive to the moment the last "!"
// was handed over. The limit: 128 frames of 69 bytes and 128 one-byte acknowledgements, 10 bits a
// byte at 19200 baud (4.667 s). CPU: this process's user and system time over the same span.
#include "bus/line.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "maintenance/ustawienia.h"
#include "settings/checkedfile.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/cputime.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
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

constexpr int ImageSize = 8188;
constexpr int Blocks = 128;
constexpr int FrameBytes = 69;
constexpr double ByteSeconds = double(bus::BitsPerByte) / bus::LineBaud;
constexpr double LineLimit = Blocks * (FrameBytes + 1) * ByteSeconds;
constexpr double TargetRatio = 1.03;
constexpr double TargetCpu = 0.05;
constexpr int Runs = 3;

QByteArray firmwareFile() {
    QByteArray image;
    for (int i = 0; i < ImageSize; ++i)
        image += char(i * 31 + i / 256);
    return checkedFile(FirmwareMagic, image);
}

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

std::optional<Result> runOnce(const TempHome& home, int run) {
    const QString traceFile = home.path() + QStringLiteral("/trace%1.json").arg(run);
    RecordingPrompts prompts;
    std::optional<Result> result;
    {
        SimProcess sim(QStringLiteral("clocksim"),
                       {QStringLiteral("--reply-delay-ms"), QStringLiteral("0"), QStringLiteral("--flash-ms"),
                        QStringLiteral("0"), QStringLiteral("--trace-json"), traceFile});
        if (!sim.isReady())
            return std::nullopt;
        TForm1 form(systemDeviceTable());
        if (control<QComboBox>(form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
            return std::nullopt;
        control<QPushButton>(form, "Button_polacz")->click();
        if (!form.comPort().Connected())
            return std::nullopt;

        auto window = form.firmwareWindow();
        window->show();
        const QString path = home.path() + QStringLiteral("/fw.zfr");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(firmwareFile()) < 0)
            return std::nullopt;
        file.close();
        prompts.nextFile = path;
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
    } // the simulator ends here and completes its trace
    result->traceSeconds = traceSpan(traceFile);
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempHome home;
    CzasApplication app(argc, argv);

    std::printf("firmware transfer, %d blocks, line limit %.3f s\n", Blocks, LineLimit);
    bool met = true;
    for (int run = 1; run <= Runs; ++run) {
        const auto result = runOnce(home, run);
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
