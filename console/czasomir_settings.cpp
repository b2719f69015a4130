// The main window's side of the settings file: what it holds is copied between the file and the
// window's controls and the clocks' modes.
#include "console/czasomir.h"

#include "bus/clocks.h"
#include "console/clockpanel.h"
#include "eventlog/eventlog.h"
#include "settings/fileaccess.h"
#include "settings/settingsfile.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "ui_connectiongroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

void TForm1::LoadSettings() {
    PromptNotices notices(this);
    const auto settings = loadSettingsFile(settingsFilePath(), fileBuffer_, notices);
    if (!settings)
        return;
    {
        // Selecting from here is not the operator's pick: the list's change handler does not run.
        const QSignalBlocker quiet(ui->ComCombo);
        ui->ComCombo->setCurrentIndex(settings->portIndex < ui->ComCombo->count() ? settings->portIndex : -1);
        choiceFromSettings_ = true;
    }
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setName(settings->names[clock - 1]);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setActive(settings->active[clock - 1]);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setCountDown(settings->countDown[clock - 1]);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setDisplayOff(settings->displayOff[clock - 1]);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setBrightness(settings->brightness[clock - 1]);
    // After loading, a display saved as off shows its time in white (a click on the box later
    // gives grey).
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setTimeTextColor(settings->displayOff[clock - 1] ? colors::white : colors::blue);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        panels_[clock]->setRtcMode(settings->rtcMode[clock - 1]);
    ui->BoxAuto->setChecked(settings->autoConnect);
}

void TForm1::SaveSettings() {
    SettingsData settings;
    settings.portIndex = ui->ComCombo->currentIndex();
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const PanelSettings panel = panels_[clock]->settings();
        settings.names[clock - 1] = panels_[clock]->name();
        settings.active[clock - 1] = panel.active;
        settings.countDown[clock - 1] = panel.countDown;
        settings.displayOff[clock - 1] = panel.displayOff;
        settings.brightness[clock - 1] = panel.brightness;
        // The mode in force, not the buttons' colours.
        settings.rtcMode[clock - 1] = state_.RtcMode[clock] == 1;
    }
    settings.autoConnect = ui->BoxAuto->isChecked();
    PromptNotices notices(this);
    try {
        saveSettingsFile(settingsFilePath(), settings, fileBuffer_, notices);
    } catch (const FileError& failure) {
        eventLog().add(EventKind::SettingsSaved,
                       QStringLiteral("Nie zapisano ustawień. ") + QString::fromStdString(failure.what()));
        throw;
    }
    eventLog().add(
        EventKind::SettingsSaved,
        QStringLiteral("Zapisano ustawienia w pliku %1.").arg(QDir::toNativeSeparators(settingsFilePath())));
}

void TForm1::Zapiszustawienia1Click() {
    SaveSettings();
}
