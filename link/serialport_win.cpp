// The parts of SerialPort that speak to the port itself, on Windows (see serialport.cpp for the
// rest, and for the same parts over QSerialPort).
#include "link/serialport.h"

SerialPort::SerialPort(QObject* parent) : QObject(parent) {
    // Direct: the line announces bytes only from its notifier, which the event loop runs, and its
    // write waits without running any events, so the receive event cannot run inside a write. A
    // queued call would cost each "!" of a firmware update another pass through the event loop.
    connect(&port_, &Win32SerialLine::bytesArrived, this, &SerialPort::onReadyRead);
    connect(&port_, &Win32SerialLine::lineLost, this, &SerialPort::onLineLost);
}

void SerialPort::openDevice() {
    if (!port_.open(device_))
        throw SerialError(
            openFailureMessage(name_, {port_.problem(), port_.errorString(), {}}).toStdString());
    if (!port_.configure(baudRate_)) {
        const QString message = failure(QStringLiteral("Nie można ustawić portu"));
        port_.close();
        throw SerialError(message.toStdString());
    }
}

void SerialPort::WriteStr(const QByteArray& bytes) {
    if (!Connected()) {
        throwIfLineLost();
        throw SerialError(QStringLiteral("Port %1 nie jest otwarty").arg(name_).toStdString());
    }
    // A write that fails or stalls loses the line (onLineLost has run by now): reported here.
    if (!port_.write(bytes, StalledWriteMs)) {
        throwIfLineLost();
        throw SerialError(failure(QStringLiteral("Błąd zapisu do portu")).toStdString());
    }
}

void SerialPort::onLineLost() {
    // The line has closed itself already.
    reportLineLost(port_.problem());
}
