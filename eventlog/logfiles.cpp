/*
 * Keeps the daily log files in one folder within a byte bound, with sizes_ mapping each day that
 * has a file to its size. append is the entry point: it scans the folder when not yet scanned,
 * opens the day's file for appending when another day or none is open, removes the oldest other
 * days until the line fits, then writes and flushes. A failed scan, open or write clears scanned_,
 * so the next append starts again with a fresh scan. A line that cannot fit is refused as NoRoom
 * without touching the files.
 */
#include "eventlog/logfiles.h"

#include "settings/fileaccess.h"
#include "settings/fileproblem.h"
#include "settings/filesystem.h"

#include <QDir>
#include <QRegularExpression>

namespace {
const QString NamePrefix = QStringLiteral("czasomir-");
const QString NameSuffix = QStringLiteral(".log");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

LogFiles::LogFiles(const QString& folder, qint64 maxTotalBytes)
    : folder_(folder), maxTotalBytes_(maxTotalBytes) {}

QString LogFiles::fileName(QDate day) {
    return NamePrefix + day.toString(DateFormat) + NameSuffix;
}

QDate LogFiles::dayOf(const QString& fileName) {
    // The pattern accepts only well-formed names; a name like czasomir-2024-13-40.log matches but
    // gives an invalid date, which scan ignores.
    static const QRegularExpression pattern(QStringLiteral("^czasomir-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? QDate::fromString(match.captured(1), DateFormat) : QDate();
}

qint64 LogFiles::totalBytes() const {
    qint64 total = 0;
    for (const qint64 size : sizes_)
        total += size;
    return total;
}

LogFiles::Outcome LogFiles::failed(const QString& path, FileProblem unrecorded,
                                   const QString& unrecordedText) {
    // The system error is read before the file is closed; when it reports none, the caller's
    // problem and text are used instead.
    const filesystem::SystemError error = filesystem::lastError();
    file_.close();
    openDay_ = QDate();
    scanned_ = false;
    if (error.code != 0)
        return {Outcome::Failed, fileFailureMessage(FileAction::Write, path, error.problem, error.text)};
    return {Outcome::Failed, fileFailureMessage(FileAction::Write, path, unrecorded, unrecordedText)};
}

LogFiles::Outcome LogFiles::scan() {
    sizes_.clear();
    filesystem::clearLastError();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder_))
        return failed(folder_, FileProblem::Other,
                      QStringLiteral("nie można utworzyć folderu %1").arg(QDir::toNativeSeparators(folder_)));
    const QDir dir(folder_);
    for (const QFileInfo& info :
         dir.entryInfoList({NamePrefix + QLatin1Char('*') + NameSuffix}, QDir::Files)) {
        const QDate day = dayOf(info.fileName());
        if (day.isValid())
            sizes_[day] = info.size();
    }
    scanned_ = true;
    return {};
}

LogFiles::Outcome LogFiles::openDay(QDate day) {
    file_.close();
    openDay_ = QDate();
    const QString path = folder_ + QLatin1Char('/') + fileName(day);
    filesystem::clearLastError();
    // A refusal separates a folder in the file's place, some other non-regular object, and an
    // ordinary open failure, each with its own message.
    if (const auto refusal = openRegular(file_, path, QIODevice::WriteOnly | QIODevice::Append)) {
        scanned_ = false;
        if (refusal->kind == FileKind::Folder)
            return {Outcome::Failed, fileFailureMessage(FileAction::Write, path, FileProblem::Folder)};
        if (refusal->kind != FileKind::Regular)
            return {Outcome::Failed,
                    fileRefusalMessage(FileAction::Write, path, QStringLiteral("to nie jest zwykły plik"),
                                       QStringLiteral("Usuń lub przemianuj to, co stoi w miejscu pliku."))};
        return {Outcome::Failed,
                fileFailureMessage(FileAction::Write, path, refusal->problem, refusal->systemText)};
    }
    openDay_ = day;
    // The size of a file left by an earlier run counts too, so appending to it keeps the bound.
    sizes_[day] = file_.size();
    return {};
}

void LogFiles::makeRoom(QDate day, qint64 needed) {
    while (totalBytes() + needed > maxTotalBytes_) {
        // sizes_ is ordered by date, so begin() is the oldest day; the day being written is
        // skipped. With a bound of 100, today at 60, yesterday at 30 and a 20-byte line: 110
        // exceeds it, yesterday goes, 80 fits.
        auto oldest = sizes_.begin();
        if (oldest != sizes_.end() && oldest.key() == day)
            ++oldest;
        // Only the day being written is left, so the caller's check decides.
        if (oldest == sizes_.end())
            return;
        // A file that will not go is left, and no longer counted: the bound is kept by the others.
        QFile::remove(folder_ + QLatin1Char('/') + fileName(oldest.key()));
        sizes_.erase(oldest);
    }
}

LogFiles::Outcome LogFiles::append(QDate day, const QByteArray& line) {
    if (!scanned_)
        if (const Outcome scanning = scan(); scanning.what != Outcome::Written)
            return scanning;
    if (openDay_ != day || !file_.isOpen())
        if (const Outcome opening = openDay(day); opening.what != Outcome::Written)
            return opening;
    makeRoom(day, line.size());
    // Even with every other day gone the line does not fit; nothing is written and the file stays
    // open.
    if (totalBytes() + line.size() > maxTotalBytes_)
        return {Outcome::NoRoom, {}};
    filesystem::clearLastError();
    const qint64 written = file_.write(line);
    // A write that takes only part of the line and leaves no error is a full disk.
    if (written != line.size() || !file_.flush())
        return failed(file_.fileName(), FileProblem::DiskFull);
    // The count grows by what was written, so the next makeRoom needs no new scan.
    sizes_[day] += written;
    return {};
}
