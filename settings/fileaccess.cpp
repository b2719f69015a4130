#include "settings/fileaccess.h"

#include "settings/filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Throws what the system recorded for the call that has just failed on `file`; where it recorded
// nothing, Qt's own text for the failure says what.
[[noreturn]] void throwLastFailure(FileAction action, const QString& path, const QFileDevice& file) {
    const filesystem::SystemError error = filesystem::lastError();
    if (error.code != 0)
        throwFileFailure(action, path, error.problem, error.text);
    throwFileFailure(action, path, FileProblem::Other, file.errorString());
}

// Something other than a regular file stands where one was to be opened.
[[noreturn]] void throwIrregular(const QString& path, const QString& cause) {
    throw FileError(fileRefusalMessage(FileAction::Open, path, cause,
                                       QStringLiteral("Usuń lub przemianuj to, co stoi w miejscu pliku, "
                                                      "albo wybierz inny plik."))
                        .toStdString());
}

} // namespace

void throwFileFailure(FileAction action, const QString& path, FileProblem problem,
                      const QString& systemText) {
    throw FileError(fileFailureMessage(action, path, problem, systemText).toStdString());
}

void writeFileAtomically(const QString& path, QByteArrayView bytes) {
    if (filesystem::nameTooLong(path))
        throwFileFailure(FileAction::Write, path, FileProblem::NameTooLong);
    // QSaveFile refuses these two by itself, without the system's word for why: they are told here.
    const QFileInfo target(path);
    if (target.isDir())
        throwFileFailure(FileAction::Write, path, FileProblem::Folder);
    if (target.exists())
        if (const auto refusal = filesystem::writeRefusal(path))
            throwFileFailure(FileAction::Write, path, *refusal);

    const QString folder = target.absolutePath();
    filesystem::clearLastError();
    if (!QDir().mkpath(folder)) {
        const filesystem::SystemError error = filesystem::lastError();
        throwFileFailure(
            FileAction::Write, path, error.code != 0 ? error.problem : FileProblem::Other,
            error.code != 0
                ? error.text
                : QStringLiteral("nie można utworzyć folderu %1").arg(QDir::toNativeSeparators(folder)));
    }
    QSaveFile file(path);
    filesystem::clearLastError();
    if (!file.open(QIODevice::WriteOnly))
        throwLastFailure(FileAction::Write, path, file);
    // Flushed before committing: a flush that writes only part of the bytes (a full disk) would
    // otherwise go unnoticed by the commit, and the short file would take the old one's place.
    filesystem::clearLastError();
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        const filesystem::SystemError error = filesystem::lastError();
        // A write that takes only part of the bytes and leaves no error is the system's way of
        // saying that the disk is full (or the file has reached the largest size allowed).
        if (error.code == 0)
            throwFileFailure(FileAction::Write, path, FileProblem::DiskFull);
        throwFileFailure(FileAction::Write, path, error.problem, error.text);
    }
    filesystem::clearLastError();
    if (!file.commit()) {
        const filesystem::SystemError error = filesystem::lastError();
        if (filesystem::heldByAnotherProgram(path))
            throwFileFailure(FileAction::Write, path, FileProblem::InUse, error.text);
        throwLastFailure(FileAction::Write, path, file);
    }
}

void openRegularFile(QFile& file, const QString& path) {
    const auto refusal = openRegular(file, path, QIODevice::ReadOnly);
    if (!refusal)
        return;
    switch (refusal->kind) {
    case FileKind::Regular:
        break;
    case FileKind::Folder:
        throwFileFailure(FileAction::Open, path, FileProblem::Folder);
    case FileKind::Fifo:
        throwIrregular(path, QStringLiteral("to nie jest zwykły plik, lecz kolejka FIFO"));
    case FileKind::CharacterDevice:
        throwIrregular(path, QStringLiteral("to nie jest zwykły plik, lecz urządzenie znakowe"));
    case FileKind::BlockDevice:
        throwIrregular(path, QStringLiteral("to nie jest zwykły plik, lecz urządzenie blokowe"));
    case FileKind::Socket:
        throwIrregular(path, QStringLiteral("to nie jest zwykły plik, lecz gniazdo"));
    case FileKind::Other:
        throwIrregular(path, QStringLiteral("to nie jest zwykły plik"));
    }
    // A file that is missing is told as such when opening; any other failure to look at the path
    // means the path itself cannot be followed.
    const bool lookedAt =
        refusal->stage == FileRefusal::LookingUp && refusal->problem != FileProblem::NotFound;
    throwFileFailure(lookedAt ? FileAction::Look : FileAction::Open, path, refusal->problem,
                     refusal->systemText);
}
