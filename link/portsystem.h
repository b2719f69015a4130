#pragma once

#include "link/portproblem.h"

#include <QSerialPort>

// What only the operating system can tell about a serial device beyond QSerialPort's own error
// code: why an open was refused, why a line went away, and whether a path is a line at all.
// Implemented for Linux (portsystem_linux.cpp); on Windows the port speaks Win32 and tells these
// itself (win32serialline.h).

// Why `port` could not open `device` (the device's system location).
OpenRefusal whyOpenFailed(const QSerialPort& port, const QString& device);

// Why the line `port` has open on `device` went away. Asked before the port is closed.
PortProblem whyLineLost(const QSerialPort& port, const QString& device);

#ifndef Q_OS_WIN
// Whether `device` can carry the clock line: a serial port or the far side of a pseudo-terminal.
// Consoles, /dev/tty and the pseudo-terminal multiplexer are terminals too, but no line to clocks.
// Tells without opening the device, so nothing happens on it (opening a serial port raises its
// modem lines, and some devices act on being opened at all).
bool isLineTerminal(const QString& device);
#endif
