/*
 * Turns the console's settings into the bytes of the settings file and back, and reads and writes
 * that file. encodeSettings lays out the body (port, names, per-clock bytes, mode byte,
 * auto-connect) and wraps it with checkedFile into the shared FileBuffer. decodeSettings walks the
 * same layout from just after the magic and gives up when a length runs past the check byte.
 * loadSettingsFile checks that the file is there, opens it, has ReadCheckedFile fill the buffer
 * and then decodes it. saveSettingsFile encodes, writes atomically and then reports.
 */
#include "settings/settingsfile.h"

#include "settings/checkedfile.h"
#include "settings/cp1250.h"
#include "settings/fileaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A name's length is stored in one byte, so 255 is the most it can give.
constexpr int MaxNameLength = 255;
// After the names: a byte per clock for each of the active, count-down and display-off flags and
// the brightness, then the mode byte and the auto-connect flag.
constexpr int PerClockRows = 4;
// With four clocks this is 4 × 4 + 2 = 18 bytes.
constexpr int BytesAfterNames = PerClockRows * bus::ClockCount + 2;
// The mode byte has a bit per clock in its high nibble.
static_assert(bus::ClockCount <= 4, "the mode byte holds the real-time-clock modes of four clocks at most");
constexpr quint8 NoPort = 0xFF;

// One byte per character, so the length byte counts characters; a character that Windows-1250
// lacks becomes "?" (a character outside the basic plane, too, which would otherwise cost two).
QByteArray encodeName(const QString& name) {
    QByteArray out;
    for (char32_t character : name.toUcs4()) {
        // Checked before each append, so a 300-character name keeps only its first 255 characters.
        if (out.size() >= MaxNameLength)
            break;
        out.append(encodeCp1250(character).value_or('?'));
    }
    return out;
}

} // namespace

int encodeSettings(const SettingsData& data, FileBuffer& buffer) {
    QByteArray body;
    // Any negative index, the -1 for none included, is stored as 0xFF.
    body.append(static_cast<char>(data.portIndex < 0 ? NoPort : static_cast<quint8>(data.portIndex)));
    for (const QString& name : data.names) {
        const QByteArray bytes = encodeName(name);
        body.append(static_cast<char>(bytes.size()));
        body.append(bytes);
    }
    // One flag array for all clocks, then the next, in the order decodeSettings reads them back.
    for (const auto* flags : {&data.active, &data.countDown, &data.displayOff})
        for (bool set : *flags)
            body.append(set ? '\1' : '\0');
    for (int level : data.brightness)
        body.append(static_cast<char>(static_cast<quint8>(level)));
    quint8 mode = 0;
    for (int n = 0; n < bus::ClockCount; ++n)
        if (data.rtcMode[n])
            mode |= static_cast<quint8>(0x10 << n);
    body.append(static_cast<char>(mode));
    body.append(data.autoConnect ? '\1' : '\0');

    // Copied from position 0; the returned length is what writeSettingsFile and decodeSettings are
    // later given as the size.
    const QByteArray file = checkedFile(SettingsMagic, body);
    std::copy(file.cbegin(), file.cend(), reinterpret_cast<char*>(buffer.bytes.data()));
    return static_cast<int>(file.size());
}

std::optional<SettingsData> decodeSettings(const FileBuffer& buffer, int size) {
    if (size < ContainerOverhead || size > FileBuffer::Size)
        return std::nullopt;
    const quint8* bytes = buffer.bytes.data();
    const int end = size - 1; // the check byte is not part of the settings
    SettingsData data;
    // The first three bytes are the magic; the port byte follows them.
    int pos = 3;
    data.portIndex = bytes[pos++];
    for (QString& name : data.names) {
        // A length byte must lie before the check byte, and its name must end no later than the
        // check byte.
        if (pos >= end)
            return std::nullopt;
        const int length = bytes[pos++];
        if (pos + length > end)
            return std::nullopt;
        name = decodeCp1250(QByteArrayView(bytes + pos, length));
        pos += length;
    }
    // One check covers every fixed byte, so the reads below need none of their own; the last,
    // auto-connect, is at end - 1 at most.
    if (pos + BytesAfterNames > end)
        return std::nullopt;
    for (auto* flags : {&data.active, &data.countDown, &data.displayOff})
        for (bool& set : *flags)
            set = bytes[pos++] != 0;
    for (int& level : data.brightness)
        level = std::min<int>(bytes[pos++], 3);
    const quint8 mode = bytes[pos++];
    for (int n = 0; n < bus::ClockCount; ++n)
        data.rtcMode[n] = (mode & (0x10 << n)) != 0;
    data.autoConnect = bytes[pos] != 0;
    return data;
}

#ifdef Q_OS_WIN
namespace {
QString& driveForTests() {
    // Empty until a test sets a folder; while it is empty, c: is used.
    static QString folder;
    return folder;
}
} // namespace
#endif

void setSettingsDriveForTests(const QString& folder) {
#ifdef Q_OS_WIN
    driveForTests() = QDir::toNativeSeparators(folder);
#else
    Q_UNUSED(folder);
#endif
}

QString settingsFilePath() {
#ifdef Q_OS_WIN
    return (driveForTests().isEmpty() ? QStringLiteral("c:") : driveForTests()) + QStringLiteral("\\z.cf");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/czasomir/z.cf");
#endif
}

void writeSettingsFile(const QString& path, const FileBuffer& buffer, int size) {
    writeFileAtomically(path, QByteArrayView(reinterpret_cast<const char*>(buffer.bytes.data()), size));
}

std::optional<SettingsData> loadSettingsFile(const QString& path, FileBuffer& buffer, Notices& notices) {
    if (!fileExists(path)) {
        notices.tell(Notices::Kind::Plain, QStringLiteral("Brak pliku z konfiguracja"));
        return std::nullopt;
    }
    QFile file;
    openRegularFile(file, path);
    // Taken from the open file before reading and capped at the buffer's size; decodeSettings
    // later treats this as the file's length.
    const int size = static_cast<int>(std::min<qint64>(file.size(), FileBuffer::Size));
    if (!ReadCheckedFile(file, QByteArray(SettingsMagic), buffer, notices))
        return std::nullopt;
    std::optional<SettingsData> data = decodeSettings(buffer, size);
    if (!data)
        notices.tell(Notices::Kind::Error, QStringLiteral("Zly format pliku"));
    return data;
}

void saveSettingsFile(const QString& path, const SettingsData& data, FileBuffer& buffer, Notices& notices) {
    const int size = encodeSettings(data, buffer);
    writeSettingsFile(path, buffer, size);
    // Reached only when writeSettingsFile returns; if it throws, the operator is told nothing
    // here.
    notices.tell(Notices::Kind::Information, QStringLiteral("Zapisano plik z konfiguracją"));
}
