// Linux only: the facts come from the device nodes (stat), the kernel's table of terminal drivers
// (/proc/tty/drivers), the lock files QSerialPort and the simulator keep, and the process table
// (kill with signal 0, and the program each process runs in /proc/<pid>/exe).

#include "link/portsystem.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The kind of terminal driver behind a character device, from the kernel's table of them
// ("serial", "pty:slave", "pty:master", "console", "system:/dev/tty", ...); empty for a device
// that is no terminal. A line of the table ends with the driver's major number, its range of
// minor numbers ("0-1048575", or one number) and its kind. Dynamic major numbers (many USB and
// on-chip serial drivers have one) are listed there too, which a fixed list of numbers would miss.
QByteArray terminalDriverKind(dev_t device) {
    QFile table(QStringLiteral("/proc/tty/drivers"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> minors = fields.at(fields.size() - 2).split('-');
        bool majorRead = false, firstRead = false, lastRead = false;
        const unsigned driverMajor = fields.at(fields.size() - 3).toUInt(&majorRead);
        const unsigned first = minors.first().toUInt(&firstRead);
        const unsigned last = minors.last().toUInt(&lastRead);
        if (majorRead && firstRead && lastRead && driverMajor == major(device) && minor(device) >= first &&
            minor(device) <= last)
            return fields.last();
    }
    return {};
}

bool statDevice(const QString& path, struct stat& info) {
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The file name of the program process `pid` runs; empty when the system does not show it (another
// user's process), "-" when the process runs no program any more (a zombie, a kernel thread).
QString programOf(qint64 pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/exe", static_cast<long long>(pid));
    char target[4096];
    const ssize_t length = ::readlink(path, target, sizeof target - 1);
    if (length < 0)
        return errno == ENOENT ? QStringLiteral("-") : QString();
    QString program = QFile::decodeName(QByteArray(target, length));
    const QLatin1String deleted(" (deleted)"); // the program file was replaced while it ran
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    return QFileInfo(program).fileName();
}

} // namespace

QString serialLockFile(const QString& device) {
    // QSerialPort (Qt 6.4) locks every device it opens with a QLockFile named LCK..<path below /dev,
    // '/' as '_'> in the first of these folders that is readable and holds that file or is writable
    // (/var/lock on Debian). A second QSerialPort on the same device finds it taken.
    static const char* const folders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                          "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : folders) {
        const QFileInfo info{QLatin1String(folder)};
        const QString path = QLatin1String(folder) + QStringLiteral("/LCK..") + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

LockFileOwner lockFileOwner(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return {};
    const QString program = QString::fromUtf8(lines.value(1).trimmed());
    const QString host = QString::fromUtf8(lines.value(2).trimmed());
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return {};
    const PortHolder holder{pid, program};
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return {LockFileOwner::Gone, holder};
    // The number may have gone to another program since: the lock names the program that took it.
    const QString running = programOf(pid);
    if (running == QLatin1String("-") || (!running.isEmpty() && !program.isEmpty() && running != program))
        return {LockFileOwner::Gone, holder};
    return {LockFileOwner::Running, holder};
}

OpenRefusal heldLockRefusal(const QString& lockFile, const QString& systemText) {
    // A lock whose program has ended is stale. QSerialPort removes such a lock itself where it may,
    // so one still there is mostly another user's in the shared lock folder (a console ended by
    // SIGKILL or a crash), which this user may not remove.
    const LockFileOwner owner = lockFileOwner(lockFile);
    if (owner.state == LockFileOwner::Gone)
        return {PortProblem::StaleLock, systemText, owner.holder, lockFile};
    return {PortProblem::Busy,
            systemText,
            owner.state == LockFileOwner::Running ? owner.holder : PortHolder{},
            {}};
}

namespace {

// QSerialPort keeps only the system's text for the error number, made by qt_error_string; the same
// function in the same process (same language) makes the same text, which tells the number back.
int errnoFromText(const QString& text) {
    for (const int error : {EBUSY, EACCES, EPERM, ENOENT, ENODEV, ENXIO, ENOTTY})
        if (text == qt_error_string(error))
            return error;
    return 0;
}

} // namespace

bool isLineTerminal(const QString& device) {
    struct stat info {};
    if (!statDevice(device, info))
        return false;
    const QByteArray kind = terminalDriverKind(info.st_rdev);
    return kind == "serial" || kind == "pty:slave";
}

OpenRefusal whyOpenFailed(const QSerialPort& port, const QString& device) {
    const QString text = port.errorString();
    // QSerialPort's words when the device's lock file is held, by another process or by another
    // port object of this one (Qt tests the lock before it opens the device): the port is busy.
    if (text == QSerialPort::tr("Permission error while locking the device"))
        return heldLockRefusal(serialLockFile(device), text);
    // A device another program opened exclusively (TIOCEXCL) refuses the open with EBUSY; there is
    // no lock file to name that program by.
    return {problemFromErrno(errnoFromText(text)), text, {}, {}};
}

PortProblem whyLineLost(const QSerialPort& port, const QString& device) {
    // The open descriptor still knows which device it was, also when its node is gone.
    struct stat opened {};
    const bool known = ::fstat(port.handle(), &opened) == 0 && S_ISCHR(opened.st_mode);
    const bool pseudoTerminal = known && terminalDriverKind(opened.st_rdev) == "pty:slave";
    struct stat now {};
    const bool stillThere = statDevice(device, now) && (!known || now.st_rdev == opened.st_rdev);
    return lineLossProblem(pseudoTerminal, stillThere);
}
