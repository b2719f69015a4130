/*
 * Builds the campaign panel: a file row, one checkbox per clock, a threshold spin box, Start, a
 * gauge, a retry button and a summary. readFile checks the chosen file and keeps its own copy of
 * the image. start and retry gather what to send and go through runCampaign, which refuses while
 * other line work runs or sending is impossible, saves the threshold, then runs the campaign
 * synchronously with running_ set. The campaign's changed hook drives showOutcome, the transfer's
 * progress drives the gauge, and updateControls keeps the buttons in line with running_, the image
 * and the clock waiting in its loader.
 */
#include "maintenance/firmwarecampaignpanel.h"

#include "bus/messages.h"
#include "bus/status.h"
#include "eventlog/eventlog.h"
#include "maintenance/firmwarefilecheck.h"
#include "maintenance/twotonebar.h"
#include "maintenance/windowtransferhooks.h"
#include "settings/fileaccess.h"
#include "shell/filedialogs.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>

FirmwareCampaignPanel::FirmwareCampaignPanel(ConsoleState& state, FileBuffer& buffer, Connections connections,
                                             quint32 thresholdVolts100, QWidget* parent)
    : QWidget(parent), state_(state), buffer_(buffer), connections_(std::move(connections)),
      pause_(state, connections_.consoleConnected) {
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    fileButton_ = new QPushButton(QStringLiteral("Plik..."), this);
    fileButton_->setObjectName(QStringLiteral("fileButton"));
    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("fileLabel"));
    fileLabel_->setTextFormat(Qt::PlainText);
    fileRow->addWidget(fileButton_);
    fileRow->addWidget(fileLabel_, 1);
    layout->addLayout(fileRow);

    auto* clocks = new QGroupBox(QStringLiteral("Zegary"), this);
    auto* clockRow = new QHBoxLayout(clocks);
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        auto* box = new QCheckBox(QStringLiteral("Zegar nr %1").arg(clock), clocks);
        box->setObjectName(QStringLiteral("clock%1").arg(clock));
        clockRow->addWidget(box);
        // clockBoxes_ is indexed from 0, clocks from 1.
        clockBoxes_[clock - 1] = box;
        // Ticking or unticking a clock re-evaluates whether Start may be pressed.
        connect(box, &QCheckBox::toggled, this, &FirmwareCampaignPanel::updateControls);
    }
    layout->addWidget(clocks);

    auto* thresholdRow = new QHBoxLayout;
    auto* thresholdLabel = new QLabel(QStringLiteral("Aktualizuj zegar tylko przy zasilaniu powyżej:"), this);
    thresholdBox_ = new QDoubleSpinBox(this);
    thresholdBox_->setObjectName(QStringLiteral("thresholdBox"));
    thresholdBox_->setLocale(QLocale(QLocale::Polish, QLocale::Poland)); // "10,50 V"
    thresholdBox_->setDecimals(2);
    // In hundredths of a volt this allows 0 to 9999.
    thresholdBox_->setRange(0, 99.99);
    thresholdBox_->setSingleStep(0.1);
    thresholdBox_->setSuffix(QStringLiteral(" V"));
    // The threshold arrives in hundredths: 1050 shows as 10,50 V.
    thresholdBox_->setValue(thresholdVolts100 / 100.0);
    thresholdLabel->setBuddy(thresholdBox_);
    thresholdRow->addWidget(thresholdLabel);
    thresholdRow->addWidget(thresholdBox_);
    thresholdRow->addStretch(1);
    layout->addLayout(thresholdRow);

    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    layout->addWidget(startButton_, 0, Qt::AlignLeft);

    clockLabel_ = new QLabel(this);
    clockLabel_->setObjectName(QStringLiteral("clockLabel"));
    layout->addWidget(clockLabel_);
    progressBar_ = new TwoToneProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    // As the firmware window's gauge: navy on white.
    progressBar_->setColours(colors::white, colors::navy, colors::grey);
    layout->addWidget(progressBar_);

    retryButton_ = new QPushButton(this);
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    retryButton_->setText(QStringLiteral("Ponów"));
    layout->addWidget(retryButton_, 0, Qt::AlignLeft);

    summaryText_ = new QPlainTextEdit(this);
    summaryText_->setObjectName(QStringLiteral("summaryText"));
    summaryText_->setReadOnly(true);
    layout->addWidget(summaryText_, 1);

    connect(fileButton_, &QPushButton::clicked, this, &FirmwareCampaignPanel::chooseFile);
    connect(startButton_, &QPushButton::clicked, this, &FirmwareCampaignPanel::start);
    connect(retryButton_, &QPushButton::clicked, this, &FirmwareCampaignPanel::retry);

    // Progress percentages go to the gauge, the connected test goes through pause_, and each
    // outcome change reaches showOutcome.
    FirmwareCampaign::Hooks hooks{
        windowTransferHooks(
            state_, connections_.send, [this](int percent) { progressBar_->setValue(percent); },
            [this] { return pause_.consoleConnected(); }),
        connections_.check,
        [this](int clock, const CampaignOutcome& outcome) { showOutcome(clock, outcome); }};
    // campaign_ exists only from here, so updateControls must cope with it being null.
    campaign_ = std::make_unique<FirmwareCampaign>(state_, std::move(hooks));
    updateControls();
}

FirmwareCampaignPanel::~FirmwareCampaignPanel() = default;

quint32 FirmwareCampaignPanel::threshold() const {
    // Rounds to the nearest hundredth rather than truncating, so a value of 10.5 stored as
    // 10.4999... still gives 1050.
    return static_cast<quint32>(std::lround(thresholdBox_->value() * 100));
}

void FirmwareCampaignPanel::chooseFile() {
    // The file cannot be changed while a campaign runs.
    if (running_)
        return;
    const QString path = chooseFileToOpen(this, DialogKind::Firmware, QStringLiteral("zfr (*.zfr)"));
    if (!path.isEmpty())
        readFile(path);
}

bool FirmwareCampaignPanel::readFile(const QString& path) {
    // From here the panel holds the new file, good or not: "Start" may send only what passed.
    image_.clear();
    path_ = path;
    fileLabel_->setText(QDir::toNativeSeparators(path));
    updateControls();
    QFile file;
    openRegularFile(file, path);
    // Only the low 16 bits of the size are kept: a 70000-byte file gives 4464.
    state_.FirmwareSize = static_cast<quint16>(file.size() & 0xFFFF);
    if (!checkFirmwareFile(file, state_.FirmwareSize, buffer_, this))
        return false;
    // A copy: the buffer is shared with the settings file, which may be saved between the clocks.
    image_ = firmwareImage(buffer_, state_.FirmwareSize);
    // The campaign's log names the file only after the file passes the check.
    campaign_->setSource(path);
    updateControls();
    return true;
}

void FirmwareCampaignPanel::start() {
    // Re-checked because start is public and may be called while the button is disabled.
    if (running_ || image_.isEmpty())
        return;
    QList<int> clocks;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (clockBoxes_[clock - 1]->isChecked())
            clocks << clock;
    if (clocks.isEmpty())
        return;
    runCampaign([this, clocks] { campaign_->run(clocks, image_, threshold()); });
}

void FirmwareCampaignPanel::retry() {
    // A retry always targets the clock the campaign left in its loader; with none waiting it does
    // nothing.
    const int clock = campaign_->clockInLoader();
    if (running_ || image_.isEmpty() || clock == 0)
        return;
    runCampaign([this, clock] { campaign_->retry(clock, image_, threshold()); });
}

void FirmwareCampaignPanel::runCampaign(const std::function<void()>& take) {
    // The otherWorkRunning hook is optional; without it nothing blocks a start.
    if (connections_.otherWorkRunning && connections_.otherWorkRunning()) {
        showInformation(
            QStringLiteral("Poczekaj, aż skończy się skanowanie, identyfikacja lub zmiana adresu."), this);
        return;
    }
    // When sending is refused, nothing is sent and only a log entry records it; running_ stays
    // false.
    if (!pause_.maySend(this)) {
        eventLog().add(EventKind::FirmwareUpdate,
                       QStringLiteral("Aktualizacja firmware zegarów z pliku %1: nic nie wysłano, utracono "
                                      "połączenie z portem COM.")
                           .arg(QDir::toNativeSeparators(path_)));
        return;
    }
    // Saved before the run, so the chosen threshold is kept even if the campaign ends with an
    // exception.
    if (connections_.saveThreshold)
        connections_.saveThreshold(threshold());
    running_ = true;
    updateControls();
    emit runningChanged(true);
    // Also runs when take throws (a port failure), so the panel never stays in its running state.
    // The summary then replaces the lines appended during the run.
    const auto ended = qScopeGuard([this] {
        running_ = false;
        current_ = 0;
        summaryText_->setPlainText(campaign_->summary());
        updateControls();
        emit runningChanged(false);
    });
    // Once for the whole campaign: the clocks' transfers show no boxes of their own.
    prompts().beep();
    showWarning(QStringLiteral("NIE WYŁĄCZAJ ZEGARÓW Z ZASILANIA"), this);
    // Cleared after the warning, so showOutcome appends only this run's lines.
    summaryText_->clear();
    take();
}

void FirmwareCampaignPanel::showOutcome(int clock, const CampaignOutcome& outcome) {
    // run announces every listed clock as NotRun before the first turn, so the label briefly names
    // the last one; each turn then announces its own clock again.
    if (outcome.kind == CampaignOutcome::Kind::NotRun) {
        current_ = clock;
        progressBar_->setValue(0);
        clockLabel_->setText(QStringLiteral("Zegar nr %1").arg(clock));
        return;
    }
    // The panel's threshold matches the one passed to the campaign, because the spin box is
    // disabled while the campaign runs.
    const QString text = campaignOutcomeText(clock, outcome, threshold());
    clockLabel_->setText(text);
    summaryText_->appendPlainText(text);
}

void FirmwareCampaignPanel::updateControls() {
    bool anyTicked = false;
    for (QCheckBox* box : clockBoxes_) {
        box->setEnabled(!running_);
        anyTicked = anyTicked || box->isChecked();
    }
    fileButton_->setEnabled(!running_);
    thresholdBox_->setEnabled(!running_);
    startButton_->setEnabled(!running_ && !image_.isEmpty() && anyTicked);
    const int waiting = campaign_ ? campaign_->clockInLoader() : 0;
    retryButton_->setText(waiting ? QStringLiteral("Ponów zegar nr %1").arg(waiting)
                                  : QStringLiteral("Ponów"));
    // Retry needs an image, no run in progress, and a clock waiting in its loader.
    retryButton_->setEnabled(!running_ && !image_.isEmpty() && waiting != 0);
}
