#pragma once

#include "console/keyactions.h"
#include "link/adapteridentity.h"
#include "link/clockalerts.h"

#include <QVariantMap>

class Preferences;

// The options of the "Preferencje" window, as the preferences file (shell/preferences.h) keeps
// them, each under a key of its own. A value that is missing, or that is no value the window
// could have set, reads as its default.
struct ConsolePreferences {
    // "Łącz ponownie po utracie połączenia": a lost line makes the console wait for its adapter and
    // reconnect, rather than disconnect with a box; off by default, as the console always did.
    bool reconnect = false;
    bool alertsOn = true; // the clocks are judged and the operator warned
    AlertThresholds alerts;
    bool alertSound = false;                    // a beep when an alert is raised
    KeyBindings keys = KeyBindings::defaults(); // the keys of the operator's actions (keyactions.h)
    // "Klawisze START/STOP/USTAW/ZERUJ działają także, gdy aktywny jest inny program": the keys of
    // the four stopwatch commands are taken from the whole desktop (globalhotkeys.h); off by default.
    bool keysOutsideWindow = false;

    bool operator==(const ConsolePreferences&) const = default;
};

// The keys in the preferences file.
namespace preferenceKeys {
inline constexpr char Reconnect[] = "connection/reconnect";
inline constexpr char AlertsOn[] = "alerts/enabled";
inline constexpr char NoReplySeconds[] = "alerts/noReplySeconds";
inline constexpr char LinkQualityPercent[] = "alerts/linkQualityPercent";
inline constexpr char LowVoltage[] = "alerts/lowVoltage";     // volts, "10.00"
inline constexpr char VoltageClear[] = "alerts/voltageClear"; // volts, "10.20"
inline constexpr char RtcOffsetSeconds[] = "alerts/rtcOffsetSeconds";
inline constexpr char AlertSound[] = "alerts/sound";
inline constexpr char KeysOutsideWindow[] = "keyboard/outsideWindow";
// The adapter last connected through (link/adapteridentity.h), noted at each connect.
inline constexpr char AdapterPort[] = "connection/adapterPort";
inline constexpr char AdapterIdentity[] = "connection/adapterIdentity";
// The supply a clock must be above for the firmware campaign to update it: volts, "10.50". Set in
// the campaign's own panel (maintenance/firmwarecampaignpanel.h), not in "Preferencje".
inline constexpr char FirmwareMinVoltage[] = "firmware/minVoltage";
} // namespace preferenceKeys

// What the window may set: the ranges of its controls.
namespace preferenceLimits {
inline constexpr int NoReplySecondsMin = 1, NoReplySecondsMax = 600;
inline constexpr int LinkQualityPercentMax = 100;
inline constexpr int VoltageMax100 = 9999; // 99,99 V
inline constexpr int RtcOffsetSecondsMax = 600;
} // namespace preferenceLimits

ConsolePreferences readConsolePreferences(const Preferences& preferences);
// The adapter last connected through; empty names where none was noted.
RememberedAdapter readRememberedAdapter(const Preferences& preferences);
QVariantMap rememberedAdapterValues(const RememberedAdapter& adapter);
// The values to save, by key.
QVariantMap consolePreferenceValues(const ConsolePreferences& chosen);
// The firmware campaign's supply threshold in hundredths of a volt (default 10,50 V), and the
// value to save for it.
quint32 readFirmwareMinVolts(const Preferences& preferences);
QVariantMap firmwareMinVoltsValues(quint32 volts100);
