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
    return {stage, FileKind::Regular, error, fileProblemFromErrno(error), qt_error_string(error)};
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

std::optional<FileRefusal> openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    const bool writing = mode.testFlag(QIODevice::WriteOnly);
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (const FileKind kind = kindOf(info.st_mode); kind != FileKind::Regular)
            return FileRefusal{FileRefusal::LookingUp, kind, 0, FileProblem::Other, {}};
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
        refusal = FileRefusal{FileRefusal::Opening, kind, 0, FileProblem::Other, {}};
    else if (writing && ::ftruncate(fd, 0) != 0)
        refusal = systemRefusal(FileRefusal::Opening, errno);
    if (!refusal) {
        // Blocking again, as a regular file's reads and writes are anyway.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.setFileName(path);
        if (!file.open(fd, mode, QFileDevice::AutoCloseHandle))
            refusal = FileRefusal{FileRefusal::Opening, FileKind::Regular, 0, FileProblem::Other,
                                  file.errorString()};
    }
    if (refusal)
        ::close(fd);
    return refusal;
}
