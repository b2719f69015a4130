#include "bus/frame.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "eventlog/eventlog.h"
#include "maintenance/firmwarecampaignpanel.h"
#include "maintenance/servicewindow.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/frametimes.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/simtrace.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using Kind = CampaignOutcome::Kind;
const QString Warning = QStringLiteral("warning: NIE WYŁĄCZAJ ZEGARÓW Z ZASILANIA");

} // namespace

// The real console and the firmware campaign's panel, with the real transfer and the service
// probe, against the simulated clocks on a pseudo-terminal at the line's own pace.
class TstFirmwareCampaignE2E : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<EventLog> log;

    QString folder(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    std::unique_ptr<SimProcess> startSimulator(const QString& images, const QStringList& options) {
        QDir(images).removeRecursively();
        return std::make_unique<SimProcess>(QStringLiteral("clocksim"),
                                            QStringList{QStringLiteral("--firmware-out"), images} + options);
    }

    std::unique_ptr<TForm1> connectTo(const SimProcess& sim) {
        auto form = std::make_unique<TForm1>(systemDeviceTable());
        if (!sim.isReady() ||
            control<QComboBox>(*form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
            return nullptr;
        control<QPushButton>(*form, "Button_polacz")->click();
        return form->comPort().Connected() ? std::move(form) : nullptr;
    }

    // The panel as the service window shows it, with a firmware file of `image` read and `clocks`
    // ticked.
    std::unique_ptr<FirmwareCampaignPanel> openPanel(TForm1& form, const QByteArray& image,
                                                     const QList<int>& clocks) {
        auto panel = form.firmwareCampaignPanel();
        panel->show();
        if (!panel->readFile(writeFile(folder(QStringLiteral("fw.zfr")), firmwareFile(image))))
            return nullptr;
        for (int clock : clocks)
            control<QCheckBox>(*panel, QStringLiteral("clock%1").arg(clock))->setChecked(true);
        recorder->shown.clear();
        return panel;
    }

    static QStringList images(const QString& folder) { return QDir(folder).entryList(QDir::Files); }
    static QByteArray imageOf(const QString& folder, int clock) {
        const QStringList written =
            QDir(folder).entryList({QStringLiteral("clock%1-*").arg(clock)}, QDir::Files);
        if (written.size() != 1)
            return {};
        QFile file(folder + QLatin1Char('/') + written.first());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        recorder = std::make_unique<RecordingPrompts>();
        log = std::make_unique<EventLog>();
        setEventLog(log.get());
    }
    void cleanup() {
        setEventLog(nullptr);
        log.reset();
        recorder.reset();
    }

    // Clocks 1, 2 and 4 ticked: clock 2's supply (9,5 V) is below the threshold and it is skipped
    // with nothing sent to it; clock 4 takes its image but does not come back. The images stored
    // are the image sent, byte for byte.
    void updatesTheTickedClocks() {
        const QString stored = folder(QStringLiteral("images"));
        auto sim = startSimulator(stored, {QStringLiteral("--volts"), QStringLiteral("12.0,9.5,12.0,12.0"),
                                           QStringLiteral("--no-comeback"), QStringLiteral("4")});
        auto form = connectTo(*sim);
        QVERIFY(form);
        const QByteArray image = testImage(1000);
        auto panel = openPanel(*form, image, {1, 2, 4});
        QVERIFY(panel);
        QCOMPARE(panel->threshold(), quint32(1050));
        QVERIFY(control<QPushButton>(*panel, "startButton")->isEnabled());

        QTest::mouseClick(control<QPushButton>(*panel, "startButton"), Qt::LeftButton);

        QVERIFY(!panel->running());
        QCOMPARE(recorder->boxes(), (QStringList{"beep", Warning})); // once, for the whole campaign
        const FirmwareCampaign& campaign = panel->campaign();
        QCOMPARE(int(campaign.outcome(1).kind), int(Kind::Updated));
        QCOMPARE(int(campaign.outcome(2).kind), int(Kind::SkippedLowVoltage));
        QCOMPARE(int(campaign.outcome(4).kind), int(Kind::DidNotComeBack));
        QCOMPARE(int(campaign.outcome(3).kind), int(Kind::NotRun));
        const QString summary = control<QPlainTextEdit>(*panel, "summaryText")->toPlainText();
        QCOMPARE(summary, campaign.summary());
        QCOMPARE(summary.split('\n').size(), 3);
        QVERIFY2(
            summary.split('\n')[1].startsWith(QStringLiteral("Zegar nr 2: pominięty, napięcie zasilania 9,")),
            qPrintable(summary));
        QVERIFY(log->entries().last().text.endsWith(QString(summary).replace('\n', ' ')));
        QCOMPARE(int(form->state().PollingEnabled), 1); // polling again, as before the campaign

        QTRY_COMPARE_WITH_TIMEOUT(images(stored).size(), 2, 10000);
        QCOMPARE(imageOf(stored, 1), asLoaded(image));
        QCOMPARE(imageOf(stored, 4), asLoaded(image));
    }

    // The campaign as the tab "Firmware" of the service window: while it runs the window does not
    // close and its other tabs are disabled; polling stays paused until the window closes.
    void asTheServiceWindowsTab() {
        const QString stored = folder(QStringLiteral("images"));
        auto sim = startSimulator(stored, {});
        auto form = connectTo(*sim);
        QVERIFY(form);
        auto window = form->serviceWindow();
        window->show();
        QTabWidget* tabs = window->tabs();
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("Firmware"));
        tabs->setCurrentIndex(tabs->count() - 1);
        auto* panel = qobject_cast<FirmwareCampaignPanel*>(tabs->currentWidget());
        QVERIFY(panel);
        const QByteArray image = testImage(300);
        QVERIFY(panel->readFile(writeFile(folder(QStringLiteral("fw.zfr")), firmwareFile(image))));
        control<QCheckBox>(*panel, "clock2")->setChecked(true);
        QCOMPARE(int(form->state().PollingEnabled), 0);

        bool triedToClose = false;
        recorder->whileShown = [&](const QString&) {
            if (triedToClose)
                return;
            triedToClose = true;
            window->reject();
            QVERIFY(window->isVisible());
            QVERIFY(!tabs->isTabEnabled(0));
        };
        QTest::mouseClick(control<QPushButton>(*panel, "startButton"), Qt::LeftButton);
        QVERIFY(triedToClose);
        QCOMPARE(int(panel->campaign().outcome(2).kind), int(Kind::Updated));
        QVERIFY(tabs->isTabEnabled(0));
        QCOMPARE(int(form->state().PollingEnabled), 0); // the window is still open
        window->reject();
        QVERIFY(!window->isVisible());
        QCOMPARE(int(form->state().PollingEnabled), 1);
        QTRY_COMPARE_WITH_TIMEOUT(images(stored).size(), 1, 10000);
        QCOMPARE(imageOf(stored, 2), asLoaded(image));
    }

    // The line goes during clock 1's transfer (a new simulator takes the port's name, as an
    // adapter plugged in again): the campaign stops at once, sends nothing more, and says where each
    // clock stands. Connected again with START, "Ponów" sends clock 1 its image anew, whole.
    void lineLostThenRetried() {
        const QString first = folder(QStringLiteral("first"));
        const QString second = folder(QStringLiteral("second"));
        auto sim = startSimulator(first, {});
        auto form = connectTo(*sim);
        QVERIFY(form);
        const QByteArray image = testImage(500); // eight blocks
        auto panel = openPanel(*form, image, {1, 2});
        QVERIFY(panel);

        std::unique_ptr<SimProcess> replugged;
        FrameTimes sent;
        form->bus().setObserver(&sent);
        sent.onFrame = [&](const QByteArray& frame) {
            if (!replugged && frame.startsWith(QByteArray::fromHex("5a654103"))) {
                sim.reset();
                replugged = startSimulator(second, {});
            }
        };
        QTest::mouseClick(control<QPushButton>(*panel, "startButton"), Qt::LeftButton);
        sent.onFrame = nullptr;
        QVERIFY(replugged && replugged->isReady());

        const FirmwareCampaign& campaign = panel->campaign();
        QCOMPARE(int(campaign.outcome(1).kind), int(Kind::LineLost));
        QVERIFY(campaign.outcome(1).blocksAcknowledged <= 3);
        QCOMPARE(int(campaign.outcome(2).kind), int(Kind::NotReached));
        QCOMPARE(campaign.clockInLoader(), 1);
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        const QStringList boxes = recorder->boxes();
        QCOMPARE(boxes.size(), 3); // the warning, and the loss reported once
        QVERIFY2(boxes[2].startsWith(QStringLiteral("error: Utracono połączenie z portem clocksim")),
                 qPrintable(boxes[2]));
        auto* retry = control<QPushButton>(*panel, "retryButton");
        QCOMPARE(retry->text(), QStringLiteral("Ponów zegar nr 1"));

        // Disconnected: "Ponów" sends nothing and says so.
        recorder->shown.clear();
        panel->retry();
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY(recorder->boxes().first().startsWith(
            QStringLiteral("error: Utracono połączenie z portem COM, nic")));

        control<QPushButton>(*form, "Button_polacz")->click();
        QVERIFY(form->comPort().Connected());
        QVERIFY(retry->isEnabled());
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(int(campaign.outcome(1).kind), int(Kind::Updated));
        QCOMPARE(campaign.clockInLoader(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(images(second).size(), 1, 10000);
        QCOMPARE(imageOf(second, 1), asLoaded(image));
        QVERIFY(images(first).isEmpty());
    }
};

CZAS_TEST_MAIN(TstFirmwareCampaignE2E)
#include "tst_firmwarecampaign_e2e.moc"
