#pragma once

#include "settings/filebuffer.h"
#include "settings/settingsfile.h"

#include <QByteArray>
#include <QString>

// The settings of the main window as it starts: port 0, names "Zegar 1".."Zegar 4", every clock
// active and counting down at brightness 3, no display off, no real-time-clock mode, no
// auto-connect.
inline SettingsData initialSettings() {
    SettingsData d;
    d.portIndex = 0;
    d.names = {QStringLiteral("Zegar 1"), QStringLiteral("Zegar 2"), QStringLiteral("Zegar 3"),
               QStringLiteral("Zegar 4")};
    d.active = {true, true, true, true};
    d.countDown = {true, true, true, true};
    d.displayOff = {false, false, false, false};
    d.brightness = {3, 3, 3, 3};
    d.rtcMode = {false, false, false, false};
    d.autoConnect = false;
    return d;
}

// A settings file as the console builds it in its file buffer before saving.
struct EncodedSettings {
    explicit EncodedSettings(const SettingsData& data) : size(encodeSettings(data, buffer)) {}
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()), size); }

    FileBuffer buffer;
    int size;
};
