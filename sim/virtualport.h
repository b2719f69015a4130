#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <stdexcept>

// A pseudo-terminal registered as the virtual serial port <runtime>/czasomir/ports/<name>, a
// symbolic link to its slave side. A lock file beside it (.<name>.lock, a QLockFile naming this
// process's PID), taken before the entry is made and let go after it is removed, tells a live
// owner from a stale entry: the console lists and opens an entry only while its lock's process
// runs. The simulator keeps the slave side open as well, so the line does not hang up when the
// console closes the port.
namespace sim {

// The name is held by another simulator that is still running.
class PortTakenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VirtualPort {
public:
    // How long a name's lock is waited for before it counts as another simulator's.
    static constexpr int LockWaitMs = 500;

    explicit VirtualPort(const QString& name);
    ~VirtualPort();
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    // Creates the pseudo-terminal and the entry; throws PortTakenError or std::runtime_error.
    void open();
    // As if the adapter were unplugged: both sides closed, the entry removed. The name stays
    // locked until the simulator ends.
    void hangUp();

    int masterFd() const { return master_; }
    QString slavePath() const { return slavePath_; }
    QString linkPath() const { return linkPath_; }

private:
    void removeLink();

    QString name_;
    QString linkPath_;
    QString slavePath_;
    std::unique_ptr<QLockFile> lock_;
    int master_ = -1;
    int slave_ = -1;
};

} // namespace sim
