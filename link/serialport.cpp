#include "link/serialport.h"

SerialPort::SerialPort(QObject* parent) : SerialPort(makeSystemSerialLine(), parent) {}

SerialPort::SerialPort(std::unique_ptr<SerialLine> line, QObject* parent)
    : QObject(parent), line_(std::move(line)) {
    // Direct: the line raises bytesArrived only from its event loop, never inside a write.
    connect(line_.get(), &SerialLine::bytesArrived, this, &SerialPort::onBytesArrived);
    connect(line_.get(), &SerialLine::lineLost, this, &SerialPort::reportLineLost);
}

SerialPort::~SerialPort() = default;

void SerialPort::setPort(const QString& name) {
    if (name == name_)
        return;
    Close();
    name_ = name;
}

bool SerialPort::Connected() const {
    return line_->isOpen();
}

QString SerialPort::failure(const QString& what, const QString& systemText) const {
    return QStringLiteral("%1 %2: %3")
        .arg(what, name_.isEmpty() ? QStringLiteral("(brak nazwy)") : name_, systemText);
}

void SerialPort::Open() {
    if (Connected())
        return;
    // Opening again before the lost line has been reported would only fail for the same reason.
    throwIfLineLost();
    if (name_.isEmpty())
        throw SerialError("Nie wybrano portu COM");
    const SerialLine::OpenResult opened = line_->open(name_, baudRate_);
    switch (opened.outcome) {
    case SerialLine::OpenResult::Opened:
        return;
    case SerialLine::OpenResult::Refused:
        throw SerialError(openFailureMessage(name_, opened.refusal).toStdString());
    case SerialLine::OpenResult::SettingsRefused:
        throw SerialError(
            failure(QStringLiteral("Nie można ustawić portu"), opened.refusal.systemText).toStdString());
    }
}

void SerialPort::Close() {
    line_->close();
}

void SerialPort::setBaudRate(qint32 baud) {
    baudRate_ = baud;
    if (Connected())
        line_->setBaudRate(baud);
}

void SerialPort::WriteStr(const QByteArray& bytes) {
    if (!Connected()) {
        throwIfLineLost();
        throw SerialError(QStringLiteral("Port %1 nie jest otwarty").arg(name_).toStdString());
    }
    // A write that stalls or finds the line gone has reported it by now: thrown here.
    if (!line_->write(bytes, StalledWriteMs)) {
        throwIfLineLost();
        throw SerialError(
            failure(QStringLiteral("Błąd zapisu do portu"), line_->errorString()).toStdString());
    }
}

QByteArray SerialPort::ReadStr(qint64 count) {
    return line_->read(count);
}

void SerialPort::onBytesArrived() {
    const qint64 waiting = line_->isOpen() ? line_->bytesAvailable() : 0;
    if (waiting > 0)
        emit RxChar(static_cast<int>(waiting));
}

void SerialPort::reportLineLost(PortProblem cause) {
    // Reported once: by the write or the open that runs into it first, else by lineLost once the
    // current handler has finished.
    lostMessage_ = lineLostMessage(name_, cause);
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
