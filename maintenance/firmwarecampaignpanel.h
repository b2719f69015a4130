#pragma once

#include "bus/clocks.h"
#include "link/consolestate.h"
#include "maintenance/firmwarecampaign.h"
#include "maintenance/pollingpause.h"
#include "maintenance/sendtoclock.h"
#include "settings/filebuffer.h"

#include <QByteArray>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TwoToneProgressBar;

// Firmware for one or several clocks (FirmwareCampaign): choose the file once, tick the clocks,
// set the supply threshold, "Start". One clock after another gets the image; the panel shows which
// clock and how far, then each clock's outcome. A clock left waiting in its loader can be taken
// again with "Ponów". Nothing goes out while the console is disconnected.
//
// Object names: fileButton, fileLabel, clock1..clockN, thresholdBox, startButton, clockLabel,
// progressBar, retryButton, summaryText.
class FirmwareCampaignPanel : public QWidget {
    Q_OBJECT
public:
    struct Connections {
        SendToClockFunction send;
        // A short look at a clock (answered, supply); asked only while connected.
        std::function<ClockLook(int clock, LookPurpose purpose)> check;
        // The console is connected (the main window's state); none given: always.
        std::function<bool()> consoleConnected;
        // The supply threshold chosen, to be kept in the preferences (none given: not kept).
        std::function<void(quint32 volts100)> saveThreshold;
        // Other work on the line runs (a scan of the window the panel stands in): no start now.
        std::function<bool()> otherWorkRunning;
    };

    FirmwareCampaignPanel(ConsoleState& state, FileBuffer& buffer, Connections connections,
                          quint32 thresholdVolts100 = FirmwareCampaign::DefaultThresholdVolts100,
                          QWidget* parent = nullptr);
    ~FirmwareCampaignPanel() override;

    // "Plik...": choose a firmware file; it is read and checked at once, and refused with a box
    // that says why when it cannot be sent.
    void chooseFile();
    // Reads and checks the firmware file at `path` (what chooseFile does once a path is chosen).
    bool readFile(const QString& path);
    // "Start": the ticked clocks, one after another.
    void start();
    // "Ponów": the clock waiting in its loader, again.
    void retry();

    bool running() const { return running_; }
    const FirmwareCampaign& campaign() const { return *campaign_; }
    quint32 threshold() const;

signals:
    void runningChanged(bool running);

private:
    void runCampaign(const std::function<void()>& take);
    void showOutcome(int clock, const CampaignOutcome& outcome);
    void updateControls();

    ConsoleState& state_;
    FileBuffer& buffer_;
    Connections connections_;
    PollingPause pause_; // only for maySend: the window the panel stands in pauses polling
    std::unique_ptr<FirmwareCampaign> campaign_;
    QByteArray image_; // the image of the file chosen last, taken out of the shared buffer
    QString path_;
    bool running_ = false;
    int current_ = 0; // the clock whose turn it is

    QPushButton* fileButton_;
    QLabel* fileLabel_;
    std::array<QCheckBox*, bus::ClockCount> clockBoxes_{};
    QDoubleSpinBox* thresholdBox_;
    QPushButton* startButton_;
    QLabel* clockLabel_;
    TwoToneProgressBar* progressBar_;
    QPushButton* retryButton_;
    QPlainTextEdit* summaryText_;
};
