#include "link/devicetable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include "link/portsystem.h"

#include <QLockFile>
#include <QSerialPortInfo>
#else
#include <windows.h>
#endif

#ifndef Q_OS_WIN
namespace {
// Removes the stale entry `path` while holding its lock, as its maker held it: a simulator starting
// on the same name meanwhile waits for the lock, so its fresh entry is never the one removed. The
// lock goes with the entry (QLockFile removes a lock whose process has ended when taking it).
void removeStaleEntry(const QString& name, const QString& path, const QString& target) {
    QLockFile lock(virtualPortLockFile(name));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return; // a running program has it after all, or the folder is not ours to change
    const QFileInfo entry(path);
    if (entry.isSymLink() && entry.symLinkTarget() == target)
        QFile::remove(path);
}
} // namespace

VirtualPortEntry virtualPortEntry(const QString& name) {
    const QString path = virtualPortsFolder() + QLatin1Char('/') + name;
    const QFileInfo entry(path);
    if (!entry.isSymLink())
        return {};
    const QString target = entry.symLinkTarget();
    const QString lockFile = virtualPortLockFile(name);
    const LockFileOwner owner = lockFileOwner(lockFile);
    if (owner.state == LockFileOwner::Gone || !QFileInfo::exists(lockFile)) {
        removeStaleEntry(name, path, target);
        return {VirtualPortEntry::Stale, {}, owner.holder.pid, owner.holder.program};
    }
    // A lock that cannot be read or is another machine's does not tell that its maker runs.
    if (owner.state != LockFileOwner::Running || !isLineTerminal(target))
        return {};
    return {VirtualPortEntry::Port, target, 0, {}};
}
#endif

namespace {

#ifdef Q_OS_WIN
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM: each value's name is a device, its data the
// port name.
class RegistryDeviceTable : public SerialDeviceTable {
public:
    std::optional<QList<SerialDevice>> read() const override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        QList<SerialDevice> devices;
        for (DWORD index = 0;; ++index) {
            // 256 characters for the name and 256 bytes for the data, terminating zeros included:
            // a port name of 255 characters fits, one longer ends the listing. The data gets one
            // byte more, for the zero that data stored without one (a binary value) lacks.
            char name[256];
            BYTE data[257];
            DWORD nameSize = sizeof name;
            DWORD dataSize = sizeof data - 1;
            if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) !=
                ERROR_SUCCESS)
                break;
            data[dataSize] = 0;
            devices.append({QString::fromLocal8Bit(name, static_cast<int>(nameSize)),
                            QString::fromLocal8Bit(reinterpret_cast<const char*>(data))});
        }
        RegCloseKey(key);
        return devices;
    }
};
#else
class LocalDeviceTable : public SerialDeviceTable {
public:
    std::optional<QList<SerialDevice>> read() const override {
        QList<SerialDevice> devices;
        const QDir folder(virtualPortsFolder());
        // Only the entries of programs that still run, leading to a serial line; the lock files
        // beside them (hidden) are no entries.
        for (const QString& name :
             folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (const VirtualPortEntry entry = virtualPortEntry(name); entry.state == VirtualPortEntry::Port)
                devices.append({entry.device, name});
        }

        QList<QSerialPortInfo> hardware = QSerialPortInfo::availablePorts();
        std::sort(hardware.begin(), hardware.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
            return a.portName() < b.portName();
        });
        for (const QSerialPortInfo& port : hardware) {
            const QString description = port.description();
            devices.append({description.isEmpty() ? port.systemLocation()
                                                  : port.systemLocation() + QLatin1Char(' ') + description,
                            port.portName()});
        }
        return devices;
    }
};
#endif

} // namespace

std::unique_ptr<SerialDeviceTable> systemDeviceTable() {
#ifdef Q_OS_WIN
    return std::make_unique<RegistryDeviceTable>();
#else
    return std::make_unique<LocalDeviceTable>();
#endif
}
