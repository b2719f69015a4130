#include "sim/virtualport.h"

#include "bus/virtualports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {
[[noreturn]] void failSystem(const QString& what) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}
} // namespace

VirtualPort::VirtualPort(const QString& name) : name_(name) {}

VirtualPort::~VirtualPort() {
    hangUp();
}

void VirtualPort::open() {
    const QString folder = bus::virtualPortsFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    linkPath_ = folder + QLatin1Char('/') + name_;

    lock_ = std::make_unique<QLockFile>(bus::virtualPortLockFile(name_));
    lock_->setStaleLockTime(0); // stale only when its owner is gone
    // A console removing a stale entry holds the lock for a moment: waited out, not taken for a
    // running simulator.
    if (!lock_->tryLock(LockWaitMs)) {
        qint64 pid = 0;
        QString host, app;
        lock_->getLockInfo(&pid, &host, &app);
        lock_.reset();
        if (pid > 0)
            throw PortTakenError(QStringLiteral("port '%1' is in use by a running simulator (process %2)")
                                     .arg(name_)
                                     .arg(pid)
                                     .toStdString());
        throw PortTakenError(QStringLiteral("port '%1' is locked").arg(name_).toStdString());
    }

    // Close-on-exec: a program started from here (a test starting the simulator) must not hold the
    // line open after it has been hung up.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        failSystem(QStringLiteral("posix_openpt"));
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        failSystem(QStringLiteral("grantpt/unlockpt"));
    const char* slaveName = ptsname(master_);
    if (!slaveName)
        failSystem(QStringLiteral("ptsname"));
    slavePath_ = QString::fromLocal8Bit(slaveName);
    slave_ = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        failSystem(QStringLiteral("open %1").arg(slavePath_));
    termios raw{};
    if (tcgetattr(slave_, &raw) != 0)
        failSystem(QStringLiteral("tcgetattr"));
    cfmakeraw(&raw);
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    if (tcsetattr(slave_, TCSANOW, &raw) != 0)
        failSystem(QStringLiteral("tcsetattr"));
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // A stale entry of a simulator that died is replaced.
    QFile::remove(linkPath_);
    if (!QFile::link(slavePath_, linkPath_))
        throw std::runtime_error(QStringLiteral("cannot create the link %1").arg(linkPath_).toStdString());
}

void VirtualPort::removeLink() {
    // Only our own entry: never one that another simulator has put there since.
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).symLinkTarget() == slavePath_)
        QFile::remove(linkPath_);
}

void VirtualPort::hangUp() {
    removeLink();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

} // namespace sim
