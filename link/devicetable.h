#pragma once

#include "bus/virtualports.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One serial device the PC has: the system's name for it, the port name the operator picks, and
// what the adapter is whatever name it has now (adapteridentity.h), empty where the system tells
// nothing of it (a virtual port, a built-in port, SetupAPI under Wine).
struct SerialDevice {
    SerialDevice() = default;
    SerialDevice(QString device, QString port, QString adapter = {})
        : deviceName(std::move(device)), portName(std::move(port)), identity(std::move(adapter)) {}

    QString deviceName;
    QString portName;
    QString identity;
};

// The PC's table of serial devices, in a stable order. The part of the port list that differs per
// system: a table reads what the system tells at the moment, holds nothing between reads, and may
// be read from any thread (the wait for a lost port reads it on a thread of its own).
class SerialDeviceTable {
public:
    virtual ~SerialDeviceTable() = default;
    // Nothing when the table cannot be read at all. A table that breaks off part-way gives the
    // entries read before it.
    virtual std::optional<QList<SerialDevice>> read() const = 0;
    // A few bytes that change whenever read() may give something else (a port added, removed or
    // renamed), far cheaper than a read: the wait for a lost port reads the table again only when
    // they change. Empty when the table cannot tell: it is then read every time.
    virtual QByteArray changeStamp() const { return {}; }
};

// The table of this PC: on Windows the system's serial device map, each port's identity the
// device instance id SetupAPI gives its COM port ("USB\VID_0403&PID_6001\A1B2C3"); elsewhere
// first the virtual ports (sorted by name), then the hardware ports (sorted by port name), a USB
// port's identity made the same way from its vendor and product id and serial number, else its
// name in /dev/serial/by-id.
std::unique_ptr<SerialDeviceTable> systemDeviceTable();

// Where virtual ports are registered: each entry is a symbolic link to a pseudo-terminal, named
// after the port.
using bus::virtualPortLockFile;
using bus::virtualPortsFolder;

#ifndef Q_OS_WIN
// What the virtual ports folder holds under a name.
struct VirtualPortEntry {
    enum State {
        None,  // no entry, or one that leads to no serial line (/dev/null, a file, a folder, nothing)
        Port,  // an entry of a running program, leading to a serial line: a port
        Stale, // an entry whose lock is missing or names a program that has ended
    };
    State state = None;
    QString device;  // Port: the line it leads to
    qint64 pid = 0;  // Stale: the process its lock names, 0 when none does
    QString program; // Stale: the program its lock names
};

// Looks the virtual port `name` up. A port is an entry whose maker still runs (its lock names a
// process that runs that program) and that is a symbolic link to a serial line (a pseudo-terminal
// or a serial port). A stale entry is never a port: the pseudo-terminal it leads to may have gone
// to another program since. It is removed, with its lock, where the folder allows it. The port
// list and the serial port both ask this, so a port is opened as it was listed.
VirtualPortEntry virtualPortEntry(const QString& name);
#endif
