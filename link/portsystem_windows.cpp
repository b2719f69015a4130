// Windows only: QSerialPort's error code is all there is to go on.

#include "link/portsystem.h"

OpenRefusal whyOpenFailed(const QSerialPort& port, const QString&) {
    switch (port.error()) {
    // Windows opens a serial port for one program at a time and refuses the next with "access
    // denied", which QSerialPort reports as a permission error: there it means the port is busy.
    case QSerialPort::PermissionError:
        return {PortProblem::Busy, port.errorString(), {}};
    case QSerialPort::DeviceNotFoundError:
        return {PortProblem::Missing, port.errorString(), {}};
    default:
        return {PortProblem::OtherRefusal, port.errorString(), {}};
    }
}

// There are no virtual ports on Windows, and whether the device is still there is not asked.
PortProblem whyLineLost(const QSerialPort&, const QString&) {
    return lineLossProblem(false, true);
}
