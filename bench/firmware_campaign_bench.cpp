// Firmware for all four clocks at once (the firmware campaign) against four single updates.
//
// The largest firmware file (8192 bytes: an image of 8188 bytes in 128 blocks) goes to clocks 1 to
// 4 of the simulator, paced at 19200 baud, whose loaders answer each block at once (no reply
// delay, no flash time). First four single updates through the real firmware window, one per
// clock, then one campaign through the campaign's panel, which checks each clock before (polls:
// answered, supply) and after (it answers again). The blocking pauses of the transfer (2000,
// 2000 and 1000 ms) are really slept here, as the operator waits them: they are part of what an
// update takes. Each figure runs from the click on "Start" to the end of what it started.
//
// Set against: four times the line's own limit for one transfer (firmwarelimit.h: 128 frames of 69
// bytes and 128 acknowledgements at 19200 baud, 4.667 s each), and the sum of the four single
// updates; the target is the campaign within 5 % of that sum.
#include "bench/benchconsole.h"
#include "bench/firmwarelimit.h"
#include "console/czasomir.h"
#include "maintenance/firmwarecampaignpanel.h"
#include "maintenance/ustawienia.h"
#include "shell/application.h"
#include "support/controls.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <cstdio>

namespace {

using namespace firmwarelimit;
constexpr double TargetRatio = 1.05;
constexpr int Clocks = 4;

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempHome home;
    CzasApplication app(argc, argv);
    RecordingPrompts prompts;
    prompts.whileSleeping = [](int ms) { QThread::msleep(ms); };

    SimProcess sim(QStringLiteral("clocksim"), {QStringLiteral("--reply-delay-ms"), QStringLiteral("0"),
                                                QStringLiteral("--flash-ms"), QStringLiteral("0")});
    if (!sim.isReady()) {
        std::printf("no simulator\n");
        return 1;
    }
    auto form = connectedBenchConsole(QStringLiteral("clocksim"), prompts);
    if (!form)
        return 1;
    const QString file =
        writeFile(home.path() + QStringLiteral("/fw.zfr"), firmwareFile(testImage(ImageSize)));
    std::printf("firmware for %d clocks, %d blocks each; line limit %.3f s each, %.3f s for %d\n", Clocks,
                Blocks, LineLimit, Clocks * LineLimit, Clocks);

    double singles = 0;
    for (int clock = 1; clock <= Clocks; ++clock) {
        auto window = form->firmwareWindow();
        window->show();
        prompts.nextFile = file;
        window->Button1Click();
        control<QRadioButton>(*window, QStringLiteral("Radio%1").arg(clock))->setChecked(true);
        prompts.shown.clear();
        QElapsedTimer timer;
        timer.start();
        control<QPushButton>(*window, "ButtonStart")->click();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!prompts.boxes().contains(QStringLiteral("information: Aktualizacja zakonczona"))) {
            std::printf("single update of clock %d did not complete\n", clock);
            return 1;
        }
        std::printf("single update, clock %d: %.3f s\n", clock, seconds);
        singles += seconds;
    }

    auto panel = form->firmwareCampaignPanel();
    panel->show();
    if (!panel->readFile(file))
        return 1;
    for (int clock = 1; clock <= Clocks; ++clock)
        control<QCheckBox>(*panel, QStringLiteral("clock%1").arg(clock))->setChecked(true);
    QElapsedTimer timer;
    timer.start();
    panel->start();
    const double campaign = timer.nsecsElapsed() / 1e9;
    for (int clock = 1; clock <= Clocks; ++clock)
        if (panel->campaign().outcome(clock).kind != CampaignOutcome::Kind::Updated) {
            std::printf("campaign: %s\n", qPrintable(panel->campaign().summary()));
            return 1;
        }
    const double ratio = campaign / singles;
    std::printf("four single updates: %.3f s (%.4f x the line limit)\n", singles,
                singles / (Clocks * LineLimit));
    std::printf("campaign of four: %.3f s (%.4f x the line limit), %.4f x the single updates\n", campaign,
                campaign / (Clocks * LineLimit), ratio);
    std::printf("target (campaign <= %.2f x the single updates): %s\n", TargetRatio,
                ratio <= TargetRatio ? "met" : "missed");
    return ratio <= TargetRatio ? 0 : 2;
}
