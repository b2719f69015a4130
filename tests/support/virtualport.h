#pragma once

#include "sim/virtualport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal registered as a virtual port under <runtime>/czasomir/ports/<name>, the same
// way the simulator registers its own: the console opens the port by that name, and the test plays
// the far end of the line. Needs XDG_RUNTIME_DIR pointing at a temporary folder (TempHome).
class VirtualPort {
public:
    explicit VirtualPort(const QString& name = QStringLiteral("testport")) : name_(name), port_(name) {
        try {
            port_.open();
            valid_ = true;
        } catch (const std::exception&) {
            valid_ = false;
        }
    }

    bool isValid() const { return valid_ && port_.masterFd() >= 0; }
    QString name() const { return name_; }
    QString linkPath() const { return port_.linkPath(); }
    QString slavePath() const { return port_.slavePath(); }

    // The clocks' side of the line, for a far end that reads and writes it itself.
    int farEnd() const { return port_.masterFd(); }

    // Writes bytes as the clocks' side of the line.
    void write(const QByteArray& bytes) {
        const ssize_t written =
            ::write(port_.masterFd(), bytes.constData(), static_cast<size_t>(bytes.size()));
        Q_UNUSED(written);
    }

    // Reads what the console wrote, waiting (and handling the console's events) until `count`
    // bytes have come or `timeoutMs` has passed.
    QByteArray read(int count, int timeoutMs = 3000) {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{port_.masterFd(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(port_.masterFd(), buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<int>(n));
            }
        }
        return got;
    }

    // The adapter is unplugged: both ends of the pseudo-terminal go away.
    void hangUp() { port_.hangUp(); }

private:
    QString name_;
    sim::VirtualPort port_;
    bool valid_ = false;
};

// The console's side of a virtual port, as another program holds it. Open it before the console
// opens the port: a device held exclusively refuses later opens.
class ConsoleSide {
public:
    explicit ConsoleSide(const VirtualPort& line)
        : fd_(::open(QFile::encodeName(line.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~ConsoleSide() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ConsoleSide(const ConsoleSide&) = delete;
    ConsoleSide& operator=(const ConsoleSide&) = delete;

    bool isValid() const { return fd_ >= 0; }

    // The console's side stops sending, as a wedged adapter or output held off by flow control:
    // whatever the console writes stays with the port.
    bool stopOutput() { return ::tcflow(fd_, TCOOFF) == 0; }

    // Held exclusively: opening the device again is refused, except to root.
    bool holdExclusively() { return ::ioctl(fd_, TIOCEXCL) == 0; }

private:
    int fd_;
};
