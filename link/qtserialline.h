#pragma once

#include "link/serialline.h"

#include <QSerialPort>

// The serial line on Linux: Qt's serial port, with what the system tells beside it about why an
// open was refused or a line went away (portsystem.h).
//
// A short name is opened as the virtual port of that name (see devicetable.h) when one exists,
// else as /dev/<name>; a full path as itself.
class QtSerialLine : public SerialLine {
    Q_OBJECT
public:
    explicit QtSerialLine(QObject* parent = nullptr);

    // Where a short port name is opened: the virtual port's target, else /dev/<name>.
    static QString systemLocation(const QString& name);

    OpenResult open(const QString& name, qint32 baudRate) override;
    bool isOpen() const override;
    void close() override;
    bool setBaudRate(qint32 baudRate) override;
    bool write(const QByteArray& bytes, int timeoutMs) override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 count) override;
    QString errorString() const override;

private:
    void onError(QSerialPort::SerialPortError error);
    // The line has gone away for `cause`: closes the port and reports it.
    void lose(PortProblem cause);

    QSerialPort port_;
    QString device_;        // where the open port was opened: systemLocation(name) at the time
    QString settingsError_; // the system's words for a refused setting, kept past the close
};
