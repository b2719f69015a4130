#include "shell/runningmark.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray markPath() {
    return QFile::encodeName(QDir::tempPath() + QStringLiteral("/czasomir-console.mark"));
}

// Opens the mark's file for reading: the lock needs no more, and a file that another user's
// console made (read-only for everyone) opens so too. Made when missing; a folder that forbids
// making files in someone else's name (the sticky /tmp) still lets an existing one be opened.
int openMark(bool make) {
    const QByteArray path = markPath();
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444);
    }
    return fd;
}

} // namespace

RunningMark::RunningMark() {
    // Without a mark the console runs all the same: the mark only tells others, and there is
    // nothing the operator could do about it.
    const int fd = openMark(true);
    if (fd < 0)
        return;
    int locked;
    do
        locked = ::flock(fd, LOCK_SH);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

RunningMark::~RunningMark() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

// A console holds a shared lock: an exclusive one is refused while any does. Taken only for the
// instant of the question, it keeps no console from starting.
bool RunningMark::consoleRuns() {
    const int fd = openMark(false);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
