#include "link/serialport.h"

#include "link/devicetable.h"

#include <QDeadlineTimer>
#include <QSignalBlocker>

// The constructor, opening the device, WriteStr and the handling of a lost line speak to
// QSerialPort; on Windows they are in serialport_win.cpp.
#ifndef Q_OS_WIN
#include "link/portsystem.h"

SerialPort::SerialPort(QObject* parent) : QObject(parent) {
    // Queued: a write waits on the port and may read what arrives meanwhile; the receive event
    // then runs after the write, on the window thread's next pass.
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::onReadyRead, Qt::QueuedConnection);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}
#endif

SerialPort::~SerialPort() = default;

#ifndef Q_OS_WIN
namespace {
// The virtual port a short name may stand for; a full path stands for none.
VirtualPortEntry entryOf(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    return virtualPortEntry(name);
}

QString locationOf(const QString& name, const VirtualPortEntry& entry) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return name;
    return entry.state == VirtualPortEntry::Port ? entry.device : QStringLiteral("/dev/") + name;
}
} // namespace
#endif

QString SerialPort::systemLocation(const QString& name) {
#ifdef Q_OS_WIN
    return name;
#else
    return locationOf(name, entryOf(name));
#endif
}

void SerialPort::setPort(const QString& name) {
    if (name == name_)
        return;
    Close();
    name_ = name;
}

bool SerialPort::Connected() const {
    return port_.isOpen();
}

QString SerialPort::failure(const QString& what) const {
    return QStringLiteral("%1 %2: %3")
        .arg(what, name_.isEmpty() ? QStringLiteral("(brak nazwy)") : name_, port_.errorString());
}

void SerialPort::Open() {
    if (Connected())
        return;
    // Opening again before the lost line has been reported would only fail for the same reason.
    throwIfLineLost();
    if (name_.isEmpty())
        throw SerialError("Nie wybrano portu COM");
#ifdef Q_OS_WIN
    device_ = name_;
#else
    // Looked up once: a stale entry is removed as it is found. Its pseudo-terminal may have gone to
    // another program since, so it is neither opened nor taken for a device under /dev.
    const VirtualPortEntry entry = entryOf(name_);
    if (entry.state == VirtualPortEntry::Stale) {
        const OpenRefusal refusal{PortProblem::StaleVirtualPort, {}, {entry.pid, entry.program}, {}};
        throw SerialError(openFailureMessage(name_, refusal).toStdString());
    }
    device_ = locationOf(name_, entry);
#endif
    openDevice();
}

#ifndef Q_OS_WIN
void SerialPort::openDevice() {
    port_.setPortName(device_);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString message = openFailureMessage(name_, whyOpenFailed(port_, device_));
        port_.clearError();
        throw SerialError(message.toStdString());
    }
    const bool configured = port_.setBaudRate(baudRate_) && port_.setDataBits(QSerialPort::Data8) &&
                            port_.setParity(QSerialPort::NoParity) &&
                            port_.setStopBits(QSerialPort::OneStop) &&
                            port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        const QString message = failure(QStringLiteral("Nie można ustawić portu"));
        port_.close();
        throw SerialError(message.toStdString());
    }
    // A pseudo-terminal has no modem lines: there the request fails harmlessly.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
}
#endif

void SerialPort::Close() {
    if (port_.isOpen())
        port_.close();
}

void SerialPort::setBaudRate(qint32 baud) {
    baudRate_ = baud;
    if (Connected())
        port_.setBaudRate(baud);
}

#ifndef Q_OS_WIN
void SerialPort::WriteStr(const QByteArray& bytes) {
    if (!Connected()) {
        throwIfLineLost();
        throw SerialError(QStringLiteral("Port %1 nie jest otwarty").arg(name_).toStdString());
    }
    if (port_.write(bytes) != bytes.size()) {
        throwIfLineLost();
        throw SerialError(failure(QStringLiteral("Błąd zapisu do portu")).toStdString());
    }
    QDeadlineTimer deadline(StalledWriteMs);
    while (port_.isOpen() && port_.bytesToWrite() > 0) {
        if (port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            continue;
        if (!port_.isOpen() || port_.bytesToWrite() == 0)
            break;
        if (port_.error() == QSerialPort::TimeoutError || deadline.hasExpired()) {
            loseLine(PortProblem::Stalled);
            break;
        }
        throw SerialError(failure(QStringLiteral("Błąd zapisu do portu")).toStdString());
    }
    throwIfLineLost();
}
#endif

QByteArray SerialPort::ReadStr(qint64 count) {
    return port_.read(count);
}

void SerialPort::onReadyRead() {
    const qint64 waiting = port_.isOpen() ? port_.bytesAvailable() : 0;
    if (waiting > 0)
        emit RxChar(static_cast<int>(waiting));
}

#ifndef Q_OS_WIN
void SerialPort::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The line has gone away. Its cause is read off the descriptor before it is closed: QSerialPort's
    // own text for it is a stale system error left over from an earlier call.
    loseLine(whyLineLost(port_, device_));
}

void SerialPort::loseLine(PortProblem problem) {
    // Closing at once stops the port from raising the same error in a loop.
    {
        // A dead device fails whatever is asked of it; those failures are this one.
        const QSignalBlocker quiet(port_);
        // What the port still holds would never go out: dropped, so closing does not wait for it.
        port_.clear(QSerialPort::Output);
        port_.close();
    }
    reportLineLost(problem);
}
#endif

void SerialPort::reportLineLost(PortProblem problem) {
    // Reported once: by the write or the open that runs into it first, else by lineLost once the
    // current handler has finished.
    lostMessage_ = lineLostMessage(name_, problem);
    lineLostUnreported_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!lineLostUnreported_)
                return;
            lineLostUnreported_ = false;
            emit lineLost(lostMessage_);
        },
        Qt::QueuedConnection);
}

void SerialPort::throwIfLineLost() {
    if (!lineLostUnreported_)
        return;
    lineLostUnreported_ = false;
    throw LineLostError(lostMessage_.toStdString());
}
