/*
 * Turns the options kept in the preferences file into a ConsolePreferences value, and back into
 * the values to save, keyed by name. Each option is read as text and checked on its own against
 * its form or range. Anything that fails falls back to that option's default. The two alert
 * voltages are the exception: they are accepted only as a pair. The remembered adapter and the
 * firmware supply threshold are read and written through separate functions under their own keys.
 */
#include "console/consolepreferences.h"

#include "maintenance/firmwarecampaign.h"
#include "shell/preferences.h"

#include <cmath>
#include <optional>

namespace {

// The text is trimmed and lower-cased, so " TRUE " reads as true. Anything else, such as "yes" or
// an empty value, gives no value.
std::optional<bool> readBool(const Preferences& preferences, const char* key) {
    const QString text = preferences.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Both bounds are inclusive. A non-integer such as "4.5" fails toInt and gives no value.
std::optional<int> readInt(const Preferences& preferences, const char* key, int least, int most) {
    bool ok = false;
    const int value = preferences.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    if (!ok || value < least || value > most)
        return std::nullopt;
    return value;
}

// Volts with at most two decimals and a point, as saved ("10.00"), in hundredths of a volt.
std::optional<int> readVolts(const Preferences& preferences, const char* key) {
    bool ok = false;
    // isfinite rejects infinities and NaN that the parse may accept.
    const double volts = preferences.value(QLatin1String(key)).toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(volts))
        return std::nullopt;
    // The value is rounded to the nearest hundredth. "10.2" gives 1020, while "99.996" gives
    // 10000, which exceeds VoltageMax100 and is refused.
    const long hundredths = std::lround(volts * 100.0);
    if (hundredths < 0 || hundredths > preferenceLimits::VoltageMax100)
        return std::nullopt;
    return int(hundredths);
}

QString voltsText(int hundredths) {
    // This always writes two decimals with a point, so 1050 becomes "10.50", the same form
    // readVolts takes back.
    return QString::number(hundredths / 100.0, 'f', 2);
}

} // namespace

ConsolePreferences readConsolePreferences(const Preferences& preferences) {
    using namespace preferenceKeys;
    using namespace preferenceLimits;
    ConsolePreferences chosen;
    // A default-built value supplies every fallback below.
    const ConsolePreferences defaults;
    chosen.reconnect = readBool(preferences, Reconnect).value_or(defaults.reconnect);
    chosen.alertsOn = readBool(preferences, AlertsOn).value_or(defaults.alertsOn);
    chosen.alertSound = readBool(preferences, AlertSound).value_or(defaults.alertSound);
    chosen.keysOutsideWindow = readBool(preferences, KeysOutsideWindow).value_or(defaults.keysOutsideWindow);
    AlertThresholds& a = chosen.alerts;
    a.noReplySeconds = readInt(preferences, NoReplySeconds, NoReplySecondsMin, NoReplySecondsMax)
                           .value_or(defaults.alerts.noReplySeconds);
    a.linkQualityPercent = readInt(preferences, LinkQualityPercent, 0, LinkQualityPercentMax)
                               .value_or(defaults.alerts.linkQualityPercent);
    a.rtcOffsetSeconds = readInt(preferences, RtcOffsetSeconds, 0, RtcOffsetSecondsMax)
                             .value_or(defaults.alerts.rtcOffsetSeconds);
    // The two voltages go together: the alert ends only above where it begins.
    const auto low = readVolts(preferences, LowVoltage);
    const auto clear = readVolts(preferences, VoltageClear);
    // If either voltage is unreadable, or the clear voltage is not above the low one, both keep
    // their defaults. Low 10.20 with clear 10.00 uses neither.
    if (low && clear && *clear > *low) {
        a.lowVoltage100 = *low;
        a.voltageClear100 = *clear;
    }
    chosen.keys = readKeyBindings(preferences);
    return chosen;
}

QVariantMap consolePreferenceValues(const ConsolePreferences& chosen) {
    using namespace preferenceKeys;
    QVariantMap values = keyBindingValues(chosen.keys);
    // The nine options are inserted next to the key bindings. The voltages are stored as text, the
    // rest as bools or ints.
    values.insert({
        {QLatin1String(Reconnect), chosen.reconnect},
        {QLatin1String(AlertsOn), chosen.alertsOn},
        {QLatin1String(NoReplySeconds), chosen.alerts.noReplySeconds},
        {QLatin1String(LinkQualityPercent), chosen.alerts.linkQualityPercent},
        {QLatin1String(LowVoltage), voltsText(chosen.alerts.lowVoltage100)},
        {QLatin1String(VoltageClear), voltsText(chosen.alerts.voltageClear100)},
        {QLatin1String(RtcOffsetSeconds), chosen.alerts.rtcOffsetSeconds},
        {QLatin1String(AlertSound), chosen.alertSound},
        {QLatin1String(KeysOutsideWindow), chosen.keysOutsideWindow},
    });
    return values;
}

RememberedAdapter readRememberedAdapter(const Preferences& preferences) {
    using namespace preferenceKeys;
    return {preferences.value(QLatin1String(AdapterPort)).toString(),
            preferences.value(QLatin1String(AdapterIdentity)).toString()};
}

QVariantMap rememberedAdapterValues(const RememberedAdapter& adapter) {
    using namespace preferenceKeys;
    return {{QLatin1String(AdapterPort), adapter.portName},
            {QLatin1String(AdapterIdentity), adapter.identity}};
}

quint32 readFirmwareMinVolts(const Preferences& preferences) {
    // A missing or out-of-range value gives FirmwareCampaign::DefaultThresholdVolts100.
    return quint32(readVolts(preferences, preferenceKeys::FirmwareMinVoltage)
                       .value_or(int(FirmwareCampaign::DefaultThresholdVolts100)));
}

QVariantMap firmwareMinVoltsValues(quint32 volts100) {
    // This is written in the same two-decimal text that readVolts accepts.
    return {{QLatin1String(preferenceKeys::FirmwareMinVoltage), voltsText(int(volts100))}};
}
