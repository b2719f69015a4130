#pragma once

#include "link/devicetable.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal registered as a virtual port under <runtime>/czasomir/ports/<name>: the
// console opens the port by that name, and the test plays the far end of the line.
// Needs XDG_RUNTIME_DIR pointing at a temporary folder (TempHome) before it is created.
class VirtualPort {
public:
    explicit VirtualPort(const QString& name = QStringLiteral("testport")) : name_(name) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        slavePath_ = QString::fromLocal8Bit(ptsname(master_));
        // Held open so that the line does not report a hang-up when the console closes its side.
        slave_ = ::open(slavePath_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        if (tcgetattr(slave_, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(slave_, TCSANOW, &tio);
        }
        QDir().mkpath(virtualPortsFolder());
        QFile::remove(linkPath());
        QFile::link(slavePath_, linkPath());
    }
    ~VirtualPort() {
        QFile::remove(linkPath());
        hangUp();
    }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    bool isValid() const { return master_ >= 0 && slave_ >= 0 && QFile::exists(linkPath()); }
    QString name() const { return name_; }
    QString linkPath() const { return virtualPortsFolder() + QLatin1Char('/') + name_; }
    QString slavePath() const { return slavePath_; }

    // The clocks' side of the line, for a far end that reads and writes it itself.
    int farEnd() const { return master_; }

    // Writes bytes as the clocks' side of the line.
    void write(const QByteArray& bytes) {
        const ssize_t written = ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
        Q_UNUSED(written);
    }

    // Reads what the console wrote, waiting (and handling the console's events) until `count`
    // bytes have come or `timeoutMs` has passed.
    QByteArray read(int count, int timeoutMs = 3000) {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<int>(n));
            }
        }
        return got;
    }

    // The adapter is unplugged: both ends of the pseudo-terminal go away.
    void hangUp() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        slave_ = master_ = -1;
    }

private:
    QString name_;
    QString slavePath_;
    int master_ = -1;
    int slave_ = -1;
};
