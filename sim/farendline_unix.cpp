#include "sim/farendline.h"

#include "bus/line.h"
#include "sim/virtualport.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// A line spoken to through a file descriptor that never blocks: bytes are read as they come and
// written as far as the line takes them, the rest when it takes more.
class DescriptorLine : public FarEndLine {
public:
    void write(const QByteArray& bytes) override {
        if (fd() < 0)
            return;
        pending_.append(bytes);
        flush();
    }

protected:
    virtual int fd() const = 0;

    // Listens on the descriptor the subclass has just opened.
    void listen() {
        readable_ = std::make_unique<QSocketNotifier>(fd(), QSocketNotifier::Read);
        connect(readable_.get(), &QSocketNotifier::activated, this, &DescriptorLine::readAvailable);
        writable_ = std::make_unique<QSocketNotifier>(fd(), QSocketNotifier::Write);
        writable_->setEnabled(false);
        connect(writable_.get(), &QSocketNotifier::activated, this, &DescriptorLine::flush);
    }
    void stopListening() {
        readable_.reset();
        writable_.reset();
        pending_.clear();
    }

private:
    void readAvailable() {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fd(), buffer, sizeof buffer);
            if (n > 0) {
                emit received(QByteArray(buffer, n));
                if (fd() < 0)
                    return; // the simulator hung up on these bytes
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // all read
            // End of file or an error: the far side of the terminal hung up (a pseudo-terminal of
            // the simulator's own never does, as it holds both sides).
            const QString why =
                n == 0 ? QStringLiteral("the line hung up") : QString::fromLocal8Bit(std::strerror(errno));
            close();
            emit lost(why);
            return;
        }
    }

    void flush() {
        while (!pending_.isEmpty() && fd() >= 0) {
            const ssize_t n = ::write(fd(), pending_.constData(), static_cast<size_t>(pending_.size()));
            if (n > 0)
                pending_.remove(0, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full: wait until the line takes more
        }
        if (writable_)
            writable_->setEnabled(!pending_.isEmpty() && fd() >= 0);
    }

    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    QByteArray pending_; // bytes the line did not take yet
};

// A pseudo-terminal of the simulator's own, registered as a virtual port.
class VirtualPortLine : public DescriptorLine {
public:
    explicit VirtualPortLine(const QString& name) : port_(name) {}
    ~VirtualPortLine() override { stopListening(); } // before the port closes what they watch
    void open() override {
        port_.open();
        listen();
    }
    void close() override {
        stopListening();
        port_.hangUp();
    }
    QString description() const override {
        return QStringLiteral("%1 -> %2").arg(port_.linkPath(), port_.slavePath());
    }

private:
    int fd() const override { return port_.masterFd(); }
    VirtualPort port_;
};

// An existing terminal device, set raw at 19200 baud 8N1 without flow control, as the clocks'
// line is.
class NamedPortLine : public DescriptorLine {
public:
    // A bare name ("ttyUSB1") is a device under /dev.
    explicit NamedPortLine(const QString& name)
        : path_(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name) {}
    ~NamedPortLine() override { NamedPortLine::close(); }

    void open() override {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        termios line{};
        if (tcgetattr(fd_, &line) != 0)
            fail(errno == ENOTTY ? QStringLiteral("not a serial port")
                                 : QString::fromLocal8Bit(std::strerror(errno)));
        cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        line.c_cflag &= ~(CSTOPB | CRTSCTS);
        static_assert(bus::LineBaud == 19200, "the terminal speed below");
        cfsetispeed(&line, B19200);
        cfsetospeed(&line, B19200);
        if (tcsetattr(fd_, TCSANOW, &line) != 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        listen();
    }
    void close() override {
        stopListening();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    QString description() const override { return path_; }

private:
    int fd() const override { return fd_; }
    [[noreturn]] void fail(const QString& why) {
        close();
        throw std::runtime_error(QStringLiteral("cannot open the port %1: %2").arg(path_, why).toStdString());
    }

    QString path_;
    int fd_ = -1;
};

} // namespace

std::unique_ptr<FarEndLine> makeFarEndLine(const QString& portName, const QString& virtualName) {
    if (!portName.isEmpty())
        return std::make_unique<NamedPortLine>(portName);
    return std::make_unique<VirtualPortLine>(virtualName);
}

} // namespace sim
