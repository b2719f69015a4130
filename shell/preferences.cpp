#include "shell/preferences.h"

#include "settings/fileaccess.h"
#include "settings/userfolders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

// QSettings reads and writes files only: the text goes through a file of a temporary folder of
// its own, never the preferences file itself, which only the console's own file code touches.
class IniScratch {
public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.filePath(QStringLiteral("scratch.ini")); }
    QString errorString() const { return dir_.errorString(); }

private:
    QTemporaryDir dir_;
};

// Why `text` is not the whole of an INI file, line by line: empty when it is one. QSettings itself
// passes over what it cannot read, taking bytes without a line end or a line without "=" for nothing.
QString notWholeIni(const QByteArray& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        return QStringLiteral("to nie jest tekst UTF-8");
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        for (const QChar c : line)
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
                return QStringLiteral("wiersz %1 zawiera znaki sterujące").arg(i + 1);
        const QString entry = line.trimmed();
        const bool whole = entry.isEmpty() || entry.startsWith(QLatin1Char(';')) ||
                           entry.startsWith(QLatin1Char('#')) ||
                           (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']'))) ||
                           (entry.contains(QLatin1Char('=')) && !entry.startsWith(QLatin1Char('=')));
        if (!whole)
            return QStringLiteral("wiersz %1 nie jest wpisem pliku INI").arg(i + 1);
    }
    return {};
}

} // namespace

std::optional<QVariantMap> parseIniText(const QByteArray& text, QString* why) {
    const auto refuse = [why](const QString& reason) -> std::optional<QVariantMap> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (const QString problem = notWholeIni(text); !problem.isEmpty())
        return refuse(problem);
    IniScratch scratch;
    QFile file(scratch.path());
    if (!scratch.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() ||
        !file.flush())
        return refuse(QStringLiteral("nie można go przepisać do folderu tymczasowego"));
    file.close();
    const QSettings settings(scratch.path(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return refuse(QStringLiteral("Qt nie może go odczytać jako pliku INI"));
    QVariantMap values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

std::optional<QByteArray> iniText(const QVariantMap& values, QString* why) {
    IniScratch scratch;
    if (!scratch.isValid()) {
        if (why)
            *why = QStringLiteral("nie można utworzyć folderu tymczasowego: ") + scratch.errorString();
        return std::nullopt;
    }
    {
        QSettings settings(scratch.path(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            if (why)
                *why = QStringLiteral("nie można zapisać pliku tymczasowego %1")
                           .arg(QDir::toNativeSeparators(scratch.path()));
            return std::nullopt;
        }
    }
    QFile file(scratch.path());
    // No values: QSettings writes no file at all.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

QString Preferences::filePath() {
    return preferencesFilePath();
}

Preferences::Preferences() : Preferences(filePath()) {}

Preferences::Preferences(const QString& path) : path_(path) {
    QFile file;
    try {
        if (!fileExists(path))
            return;
        openRegularFile(file, path);
    } catch (const FileError& failure) {
        damage_ = QString::fromStdString(failure.what());
        return;
    }
    const QByteArray text = file.read(MaxFileBytes + 1);
    QString why;
    if (text.size() > MaxFileBytes)
        why = QStringLiteral("jest większy niż %1 bajtów").arg(MaxFileBytes);
    else if (const auto values = parseIniText(text, &why))
        values_ = *values;
    if (!why.isEmpty())
        damage_ = QStringLiteral("Plik %1 jest uszkodzony: %2.").arg(QDir::toNativeSeparators(path), why);
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return values_.value(key, fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    try {
        saveValues({{key, value}});
    } catch (const FileError&) {
    }
}

void Preferences::saveValues(const QVariantMap& changes) {
    QVariantMap values = values_;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        values.insert(it.key(), it.value());
    QString why;
    const auto text = iniText(values, &why);
    if (!text)
        throwFileFailure(FileAction::Write, path_, FileProblem::Other, why);
    writeFileAtomically(path_, *text);
    values_ = values;
    damage_.clear();
}
