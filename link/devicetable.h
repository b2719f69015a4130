#pragma once

#include "bus/virtualports.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One serial device the PC has: the system's name for it and the port name the operator picks.
struct SerialDevice {
    QString deviceName;
    QString portName;
};

// The PC's table of serial devices, in a stable order.
class SerialDeviceTable {
public:
    virtual ~SerialDeviceTable() = default;
    // Nothing when the table cannot be read at all. A table that breaks off part-way gives the
    // entries read before it.
    virtual std::optional<QList<SerialDevice>> read() const = 0;
};

// The table of this PC: on Windows the system's serial device map; elsewhere first the virtual
// ports (sorted by name), then the hardware ports (sorted by port name).
std::unique_ptr<SerialDeviceTable> systemDeviceTable();

// Where virtual ports are registered: each entry is a symbolic link to a pseudo-terminal, named
// after the port.
using bus::virtualPortsFolder;

#ifndef Q_OS_WIN
// The device the virtual port `name` leads to: its entry's link target, when the entry is a
// symbolic link to a serial line (a pseudo-terminal or a serial port). Nothing for a missing entry,
// a link whose target is gone, or one that leads to anything else (/dev/null, a file, a folder).
// The port list and the serial port both ask this, so a port is opened as it was listed.
std::optional<QString> virtualPortDevice(const QString& name);
#endif
