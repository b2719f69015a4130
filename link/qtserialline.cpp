#include "link/qtserialline.h"

#include "link/devicetable.h"
#include "link/portsystem.h"

#include <QDeadlineTimer>
#include <QSignalBlocker>

std::unique_ptr<SerialLine> makeSystemSerialLine() {
    return std::make_unique<QtSerialLine>();
}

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

QtSerialLine::QtSerialLine(QObject* parent) : SerialLine(parent) {
    // Queued: a write waits on the port and may read what arrives meanwhile; the receive event
    // then runs after the write, on the window thread's next pass.
    connect(&port_, &QSerialPort::readyRead, this, &SerialLine::bytesArrived, Qt::QueuedConnection);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLine::onError);
}

QString QtSerialLine::systemLocation(const QString& name) {
    return locationOf(name, entryOf(name));
}

SerialLine::OpenResult QtSerialLine::open(const QString& name, qint32 baudRate) {
    // Looked up once: a stale entry is removed as it is found. Its pseudo-terminal may have gone to
    // another program since, so it is neither opened nor taken for a device under /dev.
    const VirtualPortEntry entry = entryOf(name);
    if (entry.state == VirtualPortEntry::Stale)
        return {OpenResult::Refused, {PortProblem::StaleVirtualPort, {}, {entry.pid, entry.program}, {}}};
    device_ = locationOf(name, entry);
    settingsError_.clear();
    port_.setPortName(device_);
    if (!port_.open(QIODevice::ReadWrite)) {
        const OpenRefusal refusal = whyOpenFailed(port_, device_);
        port_.clearError();
        return {OpenResult::Refused, refusal};
    }
    const bool configured = port_.setBaudRate(baudRate) && port_.setDataBits(QSerialPort::Data8) &&
                            port_.setParity(QSerialPort::NoParity) &&
                            port_.setStopBits(QSerialPort::OneStop) &&
                            port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        settingsError_ = port_.errorString();
        port_.close();
        return {OpenResult::SettingsRefused, {PortProblem::OtherRefusal, settingsError_, {}, {}}};
    }
    // A pseudo-terminal has no modem lines: there the request fails harmlessly.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    return {};
}

bool QtSerialLine::isOpen() const {
    return port_.isOpen();
}

void QtSerialLine::close() {
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLine::setBaudRate(qint32 baudRate) {
    return !port_.isOpen() || port_.setBaudRate(baudRate);
}

bool QtSerialLine::write(const QByteArray& bytes, int timeoutMs) {
    if (!port_.isOpen() || port_.write(bytes) != bytes.size())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (port_.isOpen() && port_.bytesToWrite() > 0) {
        if (port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            continue;
        if (!port_.isOpen() || port_.bytesToWrite() == 0)
            break;
        // Not taken in time: a stalled port, a lost line. Any other failure leaves the port open.
        if (port_.error() == QSerialPort::TimeoutError || deadline.hasExpired())
            lose(PortProblem::Stalled);
        return false;
    }
    // A port closed on the way has lost the line (onError has reported it).
    return port_.isOpen();
}

qint64 QtSerialLine::bytesAvailable() const {
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

QByteArray QtSerialLine::read(qint64 count) {
    return port_.read(count);
}

QString QtSerialLine::errorString() const {
    return settingsError_.isEmpty() ? port_.errorString() : settingsError_;
}

void QtSerialLine::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The line has gone away. Its cause is read off the descriptor before it is closed: QSerialPort's
    // own text for it is a stale system error left over from an earlier call.
    lose(whyLineLost(port_, device_));
}

void QtSerialLine::lose(PortProblem cause) {
    // Closing at once stops the port from raising the same error in a loop.
    {
        // A dead device fails whatever is asked of it; those failures are this one.
        const QSignalBlocker quiet(port_);
        // What the port still holds would never go out: dropped, so closing does not wait for it.
        port_.clear(QSerialPort::Output);
        port_.close();
    }
    emit lineLost(cause);
}
