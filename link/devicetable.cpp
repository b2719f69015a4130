#include "link/devicetable.h"

#include "link/adapteridentity.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include "link/portsystem.h"

#include <QHash>
#include <QLockFile>
#include <QSerialPortInfo>
#include <sys/stat.h>
#else
#include <windows.h>
// After windows.h.
#include <setupapi.h>

#include <QHash>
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
// The device instance id of each present COM port, by its port name: SetupAPI's ports class
// (GUID_DEVCLASS_PORTS), each device's "PortName" in its device key. Empty where SetupAPI has none
// (Wine's COM ports are no devices of it).
QHash<QString, QString> portInstanceIds() {
    static const GUID portsClass = {
        0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    QHash<QString, QString> ids;
    const HDEVINFO set = SetupDiGetClassDevsW(&portsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ids;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        const HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t port[256];
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const LONG read =
            RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size);
        RegCloseKey(key);
        if (read != ERROR_SUCCESS || type != REG_SZ)
            continue;
        port[size / sizeof(wchar_t)] = 0;
        wchar_t id[512];
        if (!SetupDiGetDeviceInstanceIdW(set, &info, id, DWORD(std::size(id)), nullptr))
            continue;
        ids.insert(QString::fromWCharArray(port), QString::fromWCharArray(id));
    }
    SetupDiDestroyDeviceInfoList(set);
    return ids;
}

class RegistryDeviceTable : public SerialDeviceTable {
public:
    std::optional<QList<SerialDevice>> read() const override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        QList<SerialDevice> devices;
        const QHash<QString, QString> instanceIds = portInstanceIds();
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
            const QString portName = QString::fromLocal8Bit(reinterpret_cast<const char*>(data));
            devices.append({QString::fromLocal8Bit(name, static_cast<int>(nameSize)), portName,
                            instanceIds.value(portName)});
        }
        RegCloseKey(key);
        return devices;
    }
    // The map's key is written whenever Windows adds or removes a serial port.
    QByteArray changeStamp() const override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return QByteArrayLiteral("-");
        FILETIME written{};
        DWORD values = 0;
        const LONG asked = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            &values, nullptr, nullptr, nullptr, &written);
        RegCloseKey(key);
        if (asked != ERROR_SUCCESS)
            return {};
        return QByteArray::number(quint64(written.dwHighDateTime) << 32 | written.dwLowDateTime) + ':' +
               QByteArray::number(quint64(values));
    }
};
#else
// A hardware port's identity: its USB vendor and product id and serial number as udev tells them,
// else its name in /dev/serial/by-id (`byId`: link names by the device each leads to), else none.
QString hardwareIdentity(const QSerialPortInfo& port, const QHash<QString, QString>& byId) {
    if (port.hasVendorIdentifier() && port.hasProductIdentifier())
        return usbIdentity(port.vendorIdentifier(), port.productIdentifier(), port.serialNumber());
    return byId.value(QFileInfo(port.systemLocation()).canonicalFilePath());
}

QHash<QString, QString> serialLinksById() {
    QHash<QString, QString> links;
    const QDir folder(QStringLiteral("/dev/serial/by-id"));
    for (const QString& name : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        links.insert(QFileInfo(folder.filePath(name)).canonicalFilePath(), name);
    return links;
}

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
        const QHash<QString, QString> byId =
            hardware.isEmpty() ? QHash<QString, QString>{} : serialLinksById();
        for (const QSerialPortInfo& port : hardware) {
            const QString description = port.description();
            devices.append({description.isEmpty() ? port.systemLocation()
                                                  : port.systemLocation() + QLatin1Char(' ') + description,
                            port.portName(), hardwareIdentity(port, byId)});
        }
        return devices;
    }
    // A port comes and goes with an entry in one of these folders, which changes its time.
    QByteArray changeStamp() const override {
        QByteArray stamp;
        const QByteArray folders[] = {QFile::encodeName(virtualPortsFolder()), QByteArrayLiteral("/dev"),
                                      QByteArrayLiteral("/dev/serial/by-id")};
        for (const QByteArray& folder : folders) {
            struct stat status {};
            if (::stat(folder.constData(), &status) != 0)
                stamp += "-;";
            else
                stamp += QByteArray::number(qint64(status.st_ino)) + ':' +
                         QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.' +
                         QByteArray::number(qint64(status.st_mtim.tv_nsec)) + ';';
        }
        return stamp;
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
