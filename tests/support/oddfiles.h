#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#endif

// What a careless or hostile user may leave where a file the console reads should be, made by
// name for a test table. At the path itself:
//   "folder", "link to a folder", "fifo", "link to a character device" (/dev/null),
//   "link to a locked terminal" (a pseudo-terminal not yet unlocked: opening it fails, for root
//   too), "socket", "unreadable file" (mode 000; root reads it anyway, see support/unprivileged.h);
// on the way to it:
//   "unsearchable folder" (the file's folder has mode 000; root searches it anyway),
//   "file for its folder" (a plain file stands where the file's folder should be),
//   "link loop for its folder" (the file's folder is a symbolic link to itself).
// Everything but "folder" exists only on Unix. Lives as long as the test needs what it made.
class OddFiles {
public:
    OddFiles() = default;
    OddFiles(const OddFiles&) = delete;
    OddFiles& operator=(const OddFiles&) = delete;
    ~OddFiles() {
#ifdef Q_OS_UNIX
        for (const QString& folder : locked_)
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (int fd : fds_)
            ::close(fd);
#endif
    }

    // Makes `kind` at `path` (or on the way to it), creating the folders above; false when it
    // cannot be made here.
    bool make(const QString& kind, const QString& path) {
        const QString folder = QFileInfo(path).absolutePath();
        if (kind == QLatin1String("folder"))
            return QDir().mkpath(path);
#ifdef Q_OS_UNIX
        const QString parent = QFileInfo(folder).absolutePath();
        if (kind == QLatin1String("file for its folder"))
            return QDir().mkpath(parent) && writeFile(folder);
        if (kind == QLatin1String("link loop for its folder"))
            return QDir().mkpath(parent) && QFile::link(folder, folder);
        if (!QDir().mkpath(folder))
            return false;
        if (kind == QLatin1String("link to a folder")) {
            const QString target = folder + QStringLiteral("/elsewhere");
            return QDir().mkpath(target) && QFile::link(target, path);
        }
        if (kind == QLatin1String("fifo")) {
            fifos_.push_back(std::make_unique<ReleasingFifo>(path));
            return fifos_.back()->isValid();
        }
        if (kind == QLatin1String("link to a character device"))
            return QFile::link(QStringLiteral("/dev/null"), path);
        if (kind == QLatin1String("link to a locked terminal")) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0)
                return false;
            fds_.push_back(master);
            const char* terminal = ::ptsname(master);
            return terminal && QFile::link(QString::fromLocal8Bit(terminal), path);
        }
        if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0)
                return false;
            fds_.push_back(fd);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            if (name.size() >= qsizetype(sizeof address.sun_path))
                return false;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        if (kind == QLatin1String("unreadable file"))
            return writeFile(path) && QFile::setPermissions(path, QFileDevice::Permissions());
        if (kind == QLatin1String("unsearchable folder")) {
            if (!writeFile(path) || !QFile::setPermissions(folder, QFileDevice::Permissions()))
                return false;
            locked_.push_back(folder);
            return true;
        }
#endif
        return false;
    }

private:
    static bool writeFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("zcf") == 3;
    }

#ifdef Q_OS_UNIX
    // A FIFO that never holds its reader for long: should something open it for reading, and so
    // wait for a writer, a writer comes after a few seconds and leaves at once. The open returns,
    // the reader finds the FIFO empty, and a test of code that should never have opened it fails
    // on what it checks instead of hanging.
    class ReleasingFifo {
    public:
        explicit ReleasingFifo(const QString& path) : path_(QFile::encodeName(path)) {
            valid_ = ::mkfifo(path_.constData(), 0600) == 0;
            if (valid_)
                releaser_ = std::thread([this] { release(); });
        }
        ~ReleasingFifo() {
            {
                const std::lock_guard lock(mutex_);
                done_ = true;
            }
            wake_.notify_all();
            if (releaser_.joinable())
                releaser_.join();
        }
        bool isValid() const { return valid_; }

    private:
        void release() {
            using namespace std::chrono_literals;
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, 5s, [this] { return done_; }))
                return;
            while (!done_) {
                // Opens only while a reader waits, and lets that reader's open return.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                wake_.wait_for(lock, 50ms, [this] { return done_; });
            }
        }

        QByteArray path_;
        bool valid_ = false;
        std::mutex mutex_;
        std::condition_variable wake_;
        bool done_ = false;
        std::thread releaser_;
    };

    std::vector<std::unique_ptr<ReleasingFifo>> fifos_;
    std::vector<int> fds_;
    std::vector<QString> locked_;
#endif
};
