#include "link/devicetable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include "link/portsystem.h"

#include <QSerialPortInfo>
#else
#include <windows.h>
#endif

#ifndef Q_OS_WIN
std::optional<QString> virtualPortDevice(const QString& name) {
    const QFileInfo entry(virtualPortsFolder() + QLatin1Char('/') + name);
    if (!entry.isSymLink())
        return std::nullopt;
    const QString target = entry.symLinkTarget();
    if (!isLineTerminal(target))
        return std::nullopt;
    return target;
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
        // A link whose pseudo-terminal is gone belongs to a simulator that has ended; one that
        // leads to anything but a serial line is no port.
        for (const QString& name :
             folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (const auto device = virtualPortDevice(name))
                devices.append({*device, name});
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
