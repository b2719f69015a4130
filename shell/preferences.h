#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// What the console remembers between runs beyond the settings file z.cf, which keeps its own
// layout and never gains a byte: the folder each kind of file was last chosen from, the options
// of the "Preferencje" window, and whatever else comes to be remembered. An INI file in Qt's
// format (QSettings), at preferencesFilePath() (settings/userfolders.h).
//
// A Preferences reads the whole file when it is made, and holds its values. A file that is missing
// gives the defaults quietly. One that cannot be read (a folder or a FIFO in its place, no
// permission) or is damaged (not UTF-8 text, lines that are no INI entries, larger than
// MaxFileBytes) gives the defaults as well, never a message: damage() says why, for the event log.
// It is read without ever waiting (a FIFO in its place does not hold the start-up).
//
// Saving writes the whole file anew beside the old one and puts it in place only when complete
// (settings/fileaccess.h, writeFileAtomically): a failed save leaves the earlier file whole. A
// value read back is checked by whoever uses it.
class Preferences {
public:
    // A preferences file larger than this is not one the console wrote.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    // Where the file is; its folder is created when it is saved.
    static QString filePath();

    // Reads the file at filePath(), or at `path`.
    Preferences();
    explicit Preferences(const QString& path);

    // The value under `key` ("group/name"), or `fallback` when there is none.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    // Sets the value under `key` and saves the file at once; when the file cannot be saved, what
    // was to be remembered is lost without a word (nothing the operator does depends on it).
    void setValue(const QString& key, const QVariant& value);
    // Sets each of `changes` and saves the file. Throws FileError, saying why in the operator's
    // words, when the file cannot be saved: the earlier file stays whole, and so do the values held.
    void saveValues(const QVariantMap& changes);

    // Why the file gave the defaults although it was there, in the operator's words; empty when it
    // was read whole or was missing.
    QString damage() const { return damage_; }

private:
    QString path_;
    QVariantMap values_;
    QString damage_;
};

// Qt's INI format, as QSettings reads and writes it, for text in memory.
// The values of `text`; nothing when it is not a whole INI file, with the reason in `why`.
std::optional<QVariantMap> parseIniText(const QByteArray& text, QString* why = nullptr);
// The INI text of `values`; nothing when it cannot be made, with the reason in `why`.
std::optional<QByteArray> iniText(const QVariantMap& values, QString* why = nullptr);
