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

// Why a file of this mode is refused; empty for a regular file.
QString irregularKind(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return notRegular(QStringLiteral("folder"));
    if (S_ISFIFO(mode))
        return notRegular(QStringLiteral("kolejka FIFO"));
    if (S_ISCHR(mode))
        return notRegular(QStringLiteral("urządzenie znakowe"));
    if (S_ISBLK(mode))
        return notRegular(QStringLiteral("urządzenie blokowe"));
    if (S_ISSOCK(mode))
        return notRegular(QStringLiteral("gniazdo"));
    return notRegular({});
}
#endif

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

#ifdef Q_OS_WIN

bool fileExists(const QString& path) {
    return QFileInfo::exists(path);
}

void openRegularFile(QFile& file, const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        throwFileError(CannotOpen, path, notRegular(QStringLiteral("folder")));
    if (info.exists() && !info.isFile())
        throwFileError(CannotOpen, path, notRegular({}));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throwFileError(CannotOpen, path, file.errorString());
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

void openRegularFile(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throwFileError(CannotOpen, path, lookupFailure(errno));
    if (const QString refusal = irregularKind(info.st_mode); !refusal.isEmpty())
        throwFileError(CannotOpen, path, refusal);
    // Opened without waiting and looked at again once open: should something else have taken the
    // file's place in between, a FIFO still cannot hold the window thread.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throwFileError(CannotOpen, path, qt_error_string(errno));
    QString refusal;
    if (::fstat(fd, &info) != 0)
        refusal = qt_error_string(errno);
    else
        refusal = irregularKind(info.st_mode);
    file.setFileName(path);
    if (refusal.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        refusal = file.errorString();
    if (!refusal.isEmpty()) {
        ::close(fd);
        throwFileError(CannotOpen, path, refusal);
    }
}

#endif
