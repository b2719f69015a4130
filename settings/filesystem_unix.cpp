// Unix: the facts come from errno and from stat() and access() on the path.
#include "settings/fileaccess.h"
#include "settings/filesystem.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file of this mode is refused; empty for a regular file.
QString irregularKind(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("kolejka FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("urządzenie znakowe");
    if (S_ISBLK(mode))
        return QStringLiteral("urządzenie blokowe");
    if (S_ISSOCK(mode))
        return QStringLiteral("gniazdo");
    return QStringLiteral("plik nieznanego rodzaju");
}

[[noreturn]] void throwIrregular(const QString& path, const QString& kind) {
    if (kind == QLatin1String("folder"))
        throwFileFailure(FileAction::Open, path, FileProblem::Folder);
    throw FileError(fileRefusalMessage(FileAction::Open, path,
                                       QStringLiteral("to nie jest zwykły plik, lecz %1").arg(kind),
                                       QStringLiteral("Usuń lub przemianuj to, co stoi w miejscu pliku, albo "
                                                      "wybierz inny plik."))
                        .toStdString());
}

// A failed look at a path (stat): a file that is missing is told as such when opening; any other
// failure means the path itself cannot be followed.
[[noreturn]] void throwLookupFailure(const QString& path, int error) {
    throwFileFailure(error == ENOENT ? FileAction::Open : FileAction::Look, path, fileProblemFromErrno(error),
                     qt_error_string(error));
}

} // namespace

namespace filesystem {

void clearLastError() {
    errno = 0;
}

SystemError lastError() {
    const int code = errno;
    if (code == 0)
        return {};
    return {code, fileProblemFromErrno(code), qt_error_string(code)};
}

std::optional<FileProblem> writeRefusal(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // As the process's effective user, who would write it.
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
        return std::nullopt;
    const int error = errno;
    struct stat info {};
    // Refused by its own mode, with no one allowed to write it: a file made read-only.
    if (error == EACCES && ::stat(name.constData(), &info) == 0 &&
        (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return FileProblem::ReadOnlyFile;
    return fileProblemFromErrno(error);
}

bool nameTooLong(const QString& path) {
    const QList<QByteArray> names = QFile::encodeName(path).split('/');
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QByteArray& name) { return name.size() > NAME_MAX; });
}

bool heldByAnotherProgram(const QString&) {
    return false;
}

} // namespace filesystem

bool fileExists(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    const int error = errno;
    if (error == ENOENT)
        return false;
    throwFileFailure(FileAction::Look, path, fileProblemFromErrno(error), qt_error_string(error));
}

void openRegularFile(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throwLookupFailure(path, errno);
    if (const QString kind = irregularKind(info.st_mode); !kind.isEmpty())
        throwIrregular(path, kind);
    // Opened without waiting and looked at again once open: should something else have taken the
    // file's place in between, a FIFO still cannot hold the window thread.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throwFileFailure(FileAction::Open, path, fileProblemFromErrno(error), qt_error_string(error));
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throwFileFailure(FileAction::Open, path, fileProblemFromErrno(error), qt_error_string(error));
    }
    if (const QString kind = irregularKind(info.st_mode); !kind.isEmpty()) {
        ::close(fd);
        throwIrregular(path, kind);
    }
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throwFileFailure(FileAction::Open, path, FileProblem::Other, file.errorString());
    }
}
