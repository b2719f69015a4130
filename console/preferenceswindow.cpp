#include "console/preferenceswindow.h"

#include "eventlog/eventlog.h"
#include "settings/fileaccess.h"
#include "shell/preferences.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_preferenceswindow.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::PreferencesWindow>()) {
    setFont(uiFont(8));
    ui->setupUi(this);
    using namespace preferenceLimits;
    ui->noReplySeconds->setRange(NoReplySecondsMin, NoReplySecondsMax);
    ui->linkQualityPercent->setRange(0, LinkQualityPercentMax);
    ui->rtcOffsetSeconds->setRange(0, RtcOffsetSecondsMax);
    // Volts with a decimal comma, as the clock panels show them, whatever the PC's regional settings.
    for (QDoubleSpinBox* volts : {ui->lowVoltage, ui->voltageClear}) {
        volts->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
        volts->setRange(0.0, VoltageMax100 / 100.0);
    }
    // The alert ends only above where it begins.
    connect(ui->lowVoltage, &QDoubleSpinBox::valueChanged, this,
            [this](double low) { ui->voltageClear->setMinimum(low + 0.01); });
    connect(ui->alertsBox, &QCheckBox::toggled, this, &PreferencesWindow::enableAlertOptions);
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &PreferencesWindow::accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &PreferencesWindow::reject);
    showPreferences(readConsolePreferences(Preferences()));
}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::showPreferences(const ConsolePreferences& preferences) {
    ui->alertsBox->setChecked(preferences.alertsOn);
    ui->noReplySeconds->setValue(preferences.alerts.noReplySeconds);
    ui->linkQualityPercent->setValue(preferences.alerts.linkQualityPercent);
    ui->lowVoltage->setValue(preferences.alerts.lowVoltage100 / 100.0);
    ui->voltageClear->setValue(preferences.alerts.voltageClear100 / 100.0);
    ui->rtcOffsetSeconds->setValue(preferences.alerts.rtcOffsetSeconds);
    ui->alertSoundBox->setChecked(preferences.alertSound);
    enableAlertOptions(preferences.alertsOn);
}

void PreferencesWindow::enableAlertOptions(bool alertsOn) {
    const QList<QWidget*> options{ui->noReplySeconds, ui->linkQualityPercent, ui->lowVoltage,
                                  ui->voltageClear,   ui->rtcOffsetSeconds,   ui->alertSoundBox};
    for (QWidget* option : options)
        option->setEnabled(alertsOn);
}

ConsolePreferences PreferencesWindow::chosen() const {
    ConsolePreferences chosen;
    chosen.alertsOn = ui->alertsBox->isChecked();
    chosen.alerts.noReplySeconds = ui->noReplySeconds->value();
    chosen.alerts.linkQualityPercent = ui->linkQualityPercent->value();
    chosen.alerts.lowVoltage100 = int(std::lround(ui->lowVoltage->value() * 100.0));
    chosen.alerts.voltageClear100 = int(std::lround(ui->voltageClear->value() * 100.0));
    chosen.alerts.rtcOffsetSeconds = ui->rtcOffsetSeconds->value();
    chosen.alertSound = ui->alertSoundBox->isChecked();
    return chosen;
}

void PreferencesWindow::accept() {
    try {
        Preferences().saveValues(consolePreferenceValues(chosen()));
    } catch (const FileError& failure) {
        const QString message = QString::fromStdString(failure.what());
        eventLog().add(EventKind::PreferencesSaved, QStringLiteral("Nie zapisano preferencji. ") + message);
        showError(message, this);
        return;
    }
    eventLog().add(EventKind::PreferencesSaved, QStringLiteral("Zapisano preferencje w pliku %1.")
                                                    .arg(QDir::toNativeSeparators(Preferences::filePath())));
    QDialog::accept();
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    centreOnOwner(this);
    QDialog::showEvent(event);
}
