#include "settings/fileaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString CannotRead = QStringLiteral("Nie można odczytać pliku %1: %2");
const QString CannotOpen = QStringLiteral("Nie można otworzyć pliku %1: %2");
const QString CannotWrite = QStringLiteral("Nie można zapisać pliku %1: %2");

QString notRegular(const QString& kind) {
    return kind.isEmpty() ? QStringLiteral("to nie jest zwykły plik")
                          : QStringLiteral("to nie jest zwykły plik, lecz %1").arg(kind);
}

#ifndef Q_OS_WIN
// Why a path could not be looked at: in the operator's words for the usual causes, else as the
// system says it.
QString lookupFailure(int error) {
    switch (error) {
    case EACCES:
        return QStringLiteral("brak dostępu do folderu na ścieżce");
    case ENOTDIR:
        return QStringLiteral("część ścieżki nie jest folderem");
    case ELOOP:
        return QStringLiteral("pętla dowiązań symbolicznych na ścieżce");
    default:
        return qt_error_string(error);
    }
}

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

FileRefusal systemRefusal(FileRefusal::Stage stage, int error) {
    return {stage, FileKind::Regular, error, qt_error_string(error)};
}
#endif

// What is refused, in the operator's words.
QString refusalText(const FileRefusal& refusal) {
    switch (refusal.kind) {
    case FileKind::Regular:
        break;
    case FileKind::Folder:
        return notRegular(QStringLiteral("folder"));
    case FileKind::Fifo:
        return notRegular(QStringLiteral("kolejka FIFO"));
    case FileKind::CharacterDevice:
        return notRegular(QStringLiteral("urządzenie znakowe"));
    case FileKind::BlockDevice:
        return notRegular(QStringLiteral("urządzenie blokowe"));
    case FileKind::Socket:
        return notRegular(QStringLiteral("gniazdo"));
    case FileKind::Other:
        return notRegular({});
    }
#ifndef Q_OS_WIN
    if (refusal.stage == FileRefusal::LookingUp)
        return lookupFailure(refusal.error);
#endif
    return refusal.systemText;
}

} // namespace

void throwFileError(const QString& what, const QString& path, const QString& reason) {
    throw FileError(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

void writeFileAtomically(const QString& path, QByteArrayView bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throwFileError(CannotWrite, path,
                       QStringLiteral("nie można utworzyć folderu %1").arg(QDir::toNativeSeparators(folder)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwFileError(CannotWrite, path, file.errorString());
    // Flushed before committing: a flush that writes only part of the bytes (a full disk) would
    // otherwise go unnoticed by the commit, and the short file would take the old one's place.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        throwFileError(CannotWrite, path,
                       QStringLiteral("nie zapisano wszystkich bajtów (%1)").arg(file.errorString()));
    if (!file.commit())
        throwFileError(CannotWrite, path, file.errorString());
}

void openRegularFile(QFile& file, const QString& path) {
    if (const auto refusal = openRegular(file, path, QIODevice::ReadOnly))
        throwFileError(CannotOpen, path, refusalText(*refusal));
}

#ifdef Q_OS_WIN

bool fileExists(const QString& path) {
    return QFileInfo::exists(path);
}

std::optional<FileRefusal> openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    const QFileInfo info(path);
    if (info.isDir())
        return FileRefusal{FileRefusal::LookingUp, FileKind::Folder, 0, {}};
    if (info.exists() && !info.isFile())
        return FileRefusal{FileRefusal::LookingUp, FileKind::Other, 0, {}};
    file.setFileName(path);
    if (!file.open(mode.testFlag(QIODevice::WriteOnly) ? mode | QIODevice::Truncate : mode))
        return FileRefusal{FileRefusal::Opening, FileKind::Regular, 0, file.errorString()};
    return std::nullopt;
}

#else

bool fileExists(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    const int error = errno;
    if (error == ENOENT)
        return false;
    throwFileError(CannotRead, path, lookupFailure(error));
}

std::optional<FileRefusal> openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    const bool writing = mode.testFlag(QIODevice::WriteOnly);
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (const FileKind kind = kindOf(info.st_mode); kind != FileKind::Regular)
            return FileRefusal{FileRefusal::LookingUp, kind, 0, {}};
    } else if (!writing || errno != ENOENT) {
        return systemRefusal(FileRefusal::LookingUp, errno);
    }
    // Opened without waiting and looked at again once open: should something else have taken the
    // file's place in between, a FIFO still cannot hold the caller. A file to write is emptied only
    // once it is known to be a regular file.
    const int fd =
        ::open(name.constData(), (writing ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemRefusal(FileRefusal::Opening, errno);
    std::optional<FileRefusal> refusal;
    if (::fstat(fd, &info) != 0)
        refusal = systemRefusal(FileRefusal::Opening, errno);
    else if (const FileKind kind = kindOf(info.st_mode); kind != FileKind::Regular)
        refusal = FileRefusal{FileRefusal::Opening, kind, 0, {}};
    else if (writing && ::ftruncate(fd, 0) != 0)
        refusal = systemRefusal(FileRefusal::Opening, errno);
    if (!refusal) {
        // Blocking again, as a regular file's reads and writes are anyway.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.setFileName(path);
        if (!file.open(fd, mode, QFileDevice::AutoCloseHandle))
            refusal = FileRefusal{FileRefusal::Opening, FileKind::Regular, 0, file.errorString()};
    }
    if (refusal)
        ::close(fd);
    return refusal;
}

#endif
