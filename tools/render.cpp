// Renders the console's windows to PNG files for the documentation: the main window connected to a
// line on which four clocks answer, the port list window, the bus monitor over some ticks of a
// noisy line, and the service window after a scan of a line with an empty address and two clocks
// on one address. Runs headless (offscreen platform) in a temporary home, so it neither reads nor
// writes the user's settings.
//
//   czasomir-render <output folder>   writes main-window.png, port-list.png, bus-monitor.png and
//                                     service-window.png there
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "link/jakiecomy.h"
#include "link/timing.h"
#include "maintenance/servicewindow.h"
#include "monitor/busmonitorwindow.h"
#include "shell/application.h"
#include "shell/prompts.h"
#include "sim/virtualport.h"
#include "support/controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include <unistd.h>

namespace {

// Answers every box at once: a picture must not wait for anyone.
class SilentPrompts : public Prompts {
public:
    void message(Kind, const QString&, QWidget*) override {}
    void beep() override {}
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void sleep(int) override {}
};

// The picture's line, and a USB adapter as a PC that has one lists it.
class PictureDevices : public SerialDeviceTable {
public:
    explicit PictureDevices(QString device) : device_(std::move(device)) {}
    std::optional<QList<SerialDevice>> read() const override {
        return QList<SerialDevice>{
            {device_, QStringLiteral("clocksim")},
            {QStringLiteral("/dev/ttyUSB0 (FT232R USB UART)"), QStringLiteral("ttyUSB0")}};
    }

private:
    QString device_;
};

bool save(QWidget* window, const QString& path) {
    QCoreApplication::processEvents();
    return window->grab().save(path, "PNG");
}

// The main window's picture names the menu bar's items it shows, so that a picture which no longer
// shows them all is found out (tst_docpictures).
bool saveMainWindow(TForm1& form, const QString& path) {
    QCoreApplication::processEvents();
    QImage picture = form.grab().toImage();
    picture.setText(QLatin1String(PictureMenuKey), menuBarItems(form).join(QLatin1Char(' ')));
    return picture.save(path, "PNG");
}

// Waits until the console has taken in what was written to it.
void settle(const std::function<bool()>& done) {
    for (int wait = 0; wait < 500 && !done(); ++wait) {
        QCoreApplication::processEvents();
        usleep(1000);
    }
}

// The monitor over a dozen ticks: clock 3 answers once with a spoilt checksum, clock 4 once not at
// all, and junk comes ahead of one reply.
bool saveMonitor(TForm1& form, const std::function<void(const QByteArray&)>& write, const QString& path) {
    BusMonitorWindow* monitor = form.busMonitor();
    monitor->resize(1080, 560); // the list a little shorter than the window's own size
    monitor->show();
    const auto& rows = monitor->capture().rows();
    for (int tick = 0; tick < 12; ++tick) {
        const size_t before = rows.size();
        // Each tick on time: one sooner than a poll period after the last frame would send nothing.
        form.bus().waitForSpacing();
        form.TimerTimer();
        const int clock = tick % 4 + 1;
        QByteArray reply = bus::encodeStatus({clock, clock == 3, false, 12, 30 + tick, 806}).frame();
        if (tick == 6)
            reply.back() = static_cast<char>(reply.back() + 1);
        if (tick == 9)
            reply.prepend(QByteArray::fromHex("00ff13"));
        if (tick != 7)
            write(reply);
        settle([&] { return rows.size() >= before + (tick == 7 ? 1 : tick == 9 ? 3 : 2); });
    }
    monitor->refresh();
    return save(monitor, path);
}

// Notes the clock each frame goes to.
class FrameAddresses : public ClockExchangeListener {
public:
    void frameWritten(quint8 address, qint64) override { last = address & 0x0F; }
    void frameAccepted(quint8, const QByteArray&, qint64) override {}
    int last = 0;
};

// The service window after a scan: clock 1 answers, two clocks answer at 2, nothing at 3, clock 4
// on a low supply. The scan's polls go out on ticks given here, each answered as that line would.
bool saveService(TForm1& form, const std::function<void(const QByteArray&)>& write, const QString& path) {
    std::unique_ptr<ServiceWindow> window = form.serviceWindow();
    window->show();
    FrameAddresses sent;
    form.bus().addExchangeListener(&sent);
    control<QPushButton>(*window, "scanButton")->click();
    for (int tick = 0; tick < 100 && window->isBusy(); ++tick) {
        // The scan asks for its next poll between ticks.
        QElapsedTimer between;
        between.start();
        settle([&] { return between.elapsed() >= PollPeriodMs / 2; });
        sent.last = 0;
        form.bus().waitForSpacing();
        form.TimerTimer();
        const int clock = sent.last;
        const QByteArray reply = bus::encodeStatus({clock, false, false, 12, 30, 806}).frame();
        if (clock == 1)
            write(reply);
        else if (clock == 2)
            write(reply + bus::encodeStatus({clock, false, false, 12, 30, 795}).frame());
        else if (clock == 4)
            write(bus::encodeStatus({clock, false, false, 12, 30, 690}).frame());
    }
    form.bus().removeExchangeListener(&sent);
    control<QTableWidget>(*window, "scanTable")->selectRow(1);
    return save(window.get(), path);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        QTextStream(stderr) << "usage: czasomir-render <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toUtf8());

    CzasApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    SilentPrompts silent;
    setPrompts(&silent);

    // The one port of the picture: a pseudo-terminal registered as the virtual port "clocksim".
    sim::VirtualPort line(QStringLiteral("clocksim"));
    try {
        line.open();
    } catch (const std::exception& failure) {
        QTextStream(stderr) << "czasomir-render: " << failure.what() << "\n";
        return 1;
    }
    const auto write = [&line](const QByteArray& bytes) {
        const ssize_t written =
            ::write(line.masterFd(), bytes.constData(), static_cast<size_t>(bytes.size()));
        Q_UNUSED(written);
    };
    // The tool works the windows as the operator does, through their controls by name.
    TForm1 form(std::make_unique<PictureDevices>(line.slavePath()));
    // The picture shows what the replies below make of the panels, nothing more.
    control<QTimer>(form, "Timer")->stop();
    form.show();

    // "Odświerz" lists the ports; it keeps the focus, so that no text cursor shows in the lists.
    QPushButton* refresh = control<QPushButton>(*form.portListWindow(), "Button1");
    refresh->click();
    refresh->setFocus();
    const bool portListSaved = save(form.portListWindow(), out + QStringLiteral("/port-list.png"));
    form.portListWindow()->hide();

    control<QPushButton>(form, "Button_polacz")->click();
    form.clockPanel(2)->BtnZnClick(); // clock 2 shows its real-time clock
    // Each clock answers a number of frames: the gauges show how many of 100 came back.
    const struct {
        bus::StatusReport report;
        int answers;
    } clocks[] = {{{1, false, false, 12, 34, 806}, 97},
                  {{2, false, false, 14, 5, 853}, 88},
                  {{3, true, false, 0, 45, 860}, 64},
                  {{4, false, false, 9, 58, 690}, 23}};
    // A receive event takes in one reply: each is written alone and waited for.
    for (const auto& c : clocks)
        for (int i = 0; i < c.answers; ++i) {
            ClockPanel* panel = form.clockPanel(c.report.clock);
            const int before = panel->gauge();
            write(bus::encodeStatus(c.report).frame());
            for (int wait = 0; wait < 500 && panel->gauge() == before; ++wait) {
                QCoreApplication::processEvents();
                usleep(1000);
            }
        }
    const bool mainSaved = saveMainWindow(form, out + QStringLiteral("/main-window.png"));
    const bool monitorSaved = saveMonitor(form, write, out + QStringLiteral("/bus-monitor.png"));
    const bool serviceSaved = saveService(form, write, out + QStringLiteral("/service-window.png"));
    form.comPort().Close();
    return portListSaved && mainSaved && monitorSaved && serviceSaved ? 0 : 1;
}
