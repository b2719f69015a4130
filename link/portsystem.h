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
// What a lock file says of the program that took it: a QLockFile's (its PID, program and host on
// lines of their own) or another program's (the PID alone).
struct LockFileOwner {
    enum State {
        Unknown, // no lock file, none readable, no PID in it, or another machine's
        Running, // its process runs (the same program, where the system shows which one runs)
        Gone,    // no process has its PID, or one that runs another program: it has ended
    };
    State state = Unknown;
    PortHolder holder;
};
LockFileOwner lockFileOwner(const QString& path);

// The lock file QSerialPort keeps for `device` while a port has it open, where it would be now.
QString serialLockFile(const QString& device);

// Why a port whose lock file `lockFile` is held will not open: busy while the lock's program runs
// (named when the lock tells), or held by a stale lock, its path given, once that program has ended.
OpenRefusal heldLockRefusal(const QString& lockFile, const QString& systemText);

// Whether `device` can carry the clock line: a serial port or the far side of a pseudo-terminal.
// Consoles, /dev/tty and the pseudo-terminal multiplexer are terminals too, but no line to clocks.
// Tells without opening the device, so nothing happens on it (opening a serial port raises its
// modem lines, and some devices act on being opened at all).
bool isLineTerminal(const QString& device);
#endif
