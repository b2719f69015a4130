#pragma once

#include "bus/clocks.h"
#include "settings/filebuffer.h"
#include "settings/notices.h"

#include <QString>
#include <array>
#include <optional>

// What the settings file holds: the operator's port choice and, per clock 1..ClockCount (index
// 0..ClockCount - 1), its name, whether it is active, counts down, has its display off, its brightness and
// whether it shows its real-time clock; and whether the console connects by itself at start-up.
template <typename T> using PerClockInFile = std::array<T, bus::ClockCount>;

struct SettingsData {
    int portIndex = -1; // position in the port list; -1 none. Read back as the stored byte 0..255.
    PerClockInFile<QString> names;
    PerClockInFile<bool> active{};
    PerClockInFile<bool> countDown{};
    PerClockInFile<bool> displayOff{};
    PerClockInFile<int> brightness{}; // 0..3
    PerClockInFile<bool> rtcMode{};
    bool autoConnect = false;

    bool operator==(const SettingsData&) const = default;
};

// The settings file, in the file container with the magic "zcf":
//   port position (0xFF none), four names each as a length byte and that many Windows-1250 bytes,
//   active, count-down and display-off flags (4 bytes each), 4 brightness bytes, the mode byte
//   (0x10 clock 1 .. 0x80 clock 4 in real-time-clock mode), auto-connect flag, check byte.
inline constexpr char SettingsMagic[] = "zcf";

// Builds the settings file in `buffer` from position 0 and returns its length (27 + the names'
// lengths). A character Windows-1250 lacks is written as "?"; a name is cut to 255 bytes.
int encodeSettings(const SettingsData& data, FileBuffer& buffer);

// The settings held by the `size` bytes at the start of `buffer` (a file that passed its checks).
// Any non-zero flag counts as set, a brightness above 3 is 3, the mode byte's low four bits are
// ignored, the port byte is given as stored. Empty when the names' lengths run past the file.
std::optional<SettingsData> decodeSettings(const FileBuffer& buffer, int size);

// Where the settings live: c:\z.cf on Windows, else <config>/czasomir/z.cf.
QString settingsFilePath();

// On Windows, a test's temporary home stands in for the root of drive C: (settingsFilePath() gives
// <folder>\z.cf) until an empty folder puts c:\ back; there the settings file has a fixed place,
// which a test must leave alone. Elsewhere it does nothing: the settings follow XDG_CONFIG_HOME.
// The program never calls it.
void setSettingsDriveForTests(const QString& folder);

// Writes `size` bytes of `buffer` to `path`, creating its folder when missing. The earlier file
// stays whole until the new one is complete. Throws FileError naming the path and the reason.
void writeSettingsFile(const QString& path, const FileBuffer& buffer, int size);

// Reads and checks the settings file at `path` into `buffer`. Empty, with the reason already told
// to the operator, when the file is missing ("Brak pliku z konfiguracja"), fails its checks or does
// not hold a whole settings file. Throws FileError when it is there but cannot be read: when it
// cannot be opened, is not a regular file, or whether it is there cannot be told.
std::optional<SettingsData> loadSettingsFile(const QString& path, FileBuffer& buffer, Notices& notices);

// Builds the settings file in `buffer`, writes it to `path` and tells the operator it is saved.
// Throws FileError (and tells nothing) when it cannot be written.
void saveSettingsFile(const QString& path, const SettingsData& data, FileBuffer& buffer, Notices& notices);
