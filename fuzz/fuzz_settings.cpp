// Arbitrary settings files through the reader and the decoder that the console applies to its
// window at start-up. Nothing is read or written past the file buffer; a file in a whole container
// is always read; whatever decodes saves back to a file that decodes to the same settings.

#include "checkedinput.h"
#include "settings/settingsfile.h"

namespace {

const QByteArray Magic(SettingsMagic);

// A name read from the file holds one character per byte; saving it writes one byte per character,
// a character that Windows-1250 lacks as "?".
bool sameSaved(const SettingsData& first, const SettingsData& again) {
    SettingsData expected = first;
    for (QString& name : expected.names)
        name.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    return again == expected;
}

void checkDecoded(const FileBuffer& buffer, int size) {
    const std::optional<SettingsData> data = decodeSettings(buffer, size);
    if (!data)
        return;
    require(data->portIndex >= 0 && data->portIndex <= 255);
    for (int level : data->brightness)
        require(level >= 0 && level <= 3);
    for (const QString& name : data->names)
        require(name.size() <= 255);

    auto saved = std::make_unique<FileBuffer>();
    const int savedSize = encodeSettings(*data, *saved);
    require(savedSize <= size); // the names keep their lengths, nothing is added
    require(saved->bytes[savedSize - 1] == xorCheck(saved->bytes.data(), savedSize - 1));
    const std::optional<SettingsData> again = decodeSettings(*saved, savedSize);
    require(again && sameSaved(*data, *again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilentNotices silent;
    const QByteArray raw = bytesOf(data, size);
    auto buffer = std::make_unique<FileBuffer>();

    // The bytes as they come: most fail a check, and then nothing is decoded.
    if (readChecked(raw, Magic, *buffer, silent)) {
        require(holds(*buffer, raw) && silent.errors == 0);
        checkDecoded(*buffer, static_cast<int>(raw.size()));
    }

    // The same bytes as the body of a good container, to get past the checks.
    const QByteArray file = checkedFile(Magic, raw);
    silent.errors = 0;
    const bool read = readChecked(file, Magic, *buffer, silent);
    require(read == (file.size() <= FileBuffer::Size));
    if (read) {
        require(holds(*buffer, file) && silent.errors == 0);
        checkDecoded(*buffer, static_cast<int>(file.size()));
    } else {
        require(silent.errors == 1); // too large: refused with one message, nothing read
    }
    return 0;
}
