#pragma once

#include "link/portproblem.h"

#include <QSerialPort>

// What only the operating system can tell about a serial device beyond QSerialPort's own error
// code: why an open was refused and why a line went away.
// One implementation per system: portsystem_linux.cpp, portsystem_windows.cpp.

// Why `port` could not open `device` (the device's system location).
OpenRefusal whyOpenFailed(const QSerialPort& port, const QString& device);

// Why the line `port` has open on `device` went away. Asked before the port is closed.
PortProblem whyLineLost(const QSerialPort& port, const QString& device);
