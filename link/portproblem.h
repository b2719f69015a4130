#pragma once

#include <QString>

// What went wrong with the serial port, in the operator's words. Plain code with no system calls:
// each system finds out which problem it has (portsystem.h) and the words are the same everywhere.
enum class PortProblem {
    // The port would not open:
    Busy,             // another program has it (its lock file, or it opened the device exclusively)
    StaleLock,        // a lock file left by a program that has ended, which the console may not remove
    StaleVirtualPort, // a virtual port's entry left by a program that has ended
    NoPermission,     // the user may not open the device
    Missing,          // there is no such device
    NotSerial,        // the device is no serial port
    OtherRefusal,     // anything else; the system's own text says what
    // The line went away while the port was open:
    FarEndClosed, // the program at the far end of a virtual port closed it
    Removed,      // the device is gone from the system (adapter unplugged)
    LineBroken,   // the device hung up but is still there
    Stalled,      // the port stopped taking data (a wedged adapter, output held by flow control)
};

// The program that holds a busy port, or that left a stale lock file or virtual port behind, when
// its lock file tells; pid 0 when nothing is known.
struct PortHolder {
    qint64 pid = 0;
    QString program;
};

// A refused open: the problem, the system's own text for it, who holds a busy port (or left the
// stale lock), and the stale lock file's path.
struct OpenRefusal {
    PortProblem problem = PortProblem::OtherRefusal;
    QString systemText;
    PortHolder holder;
    QString lockFile;
};

// The problem behind a POSIX error number from opening a device (EBUSY, EACCES, ...). A held lock
// file is a busy port too. Another system maps its own error codes.
PortProblem problemFromErrno(int error);

// The problem behind a line that went away. A pseudo-terminal goes away only when the program at
// its far end closes it; a serial device either disappears (unplugged) or hangs up where it is.
PortProblem lineLossProblem(bool pseudoTerminal, bool deviceStillThere);

// "Nie można otworzyć portu <port>: <cause>", and on a second line what the operator can do.
QString openFailureMessage(const QString& port, const OpenRefusal& refusal);

// "Utracono połączenie z portem <port>: <cause>", and on a second line what the operator can do.
QString lineLostMessage(const QString& port, PortProblem problem);
