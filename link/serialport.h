#pragma once

#include "bus/line.h"
#include "link/portproblem.h"

#include <QObject>
#include <stdexcept>
#ifdef Q_OS_WIN
#include "link/win32serialline.h"
#else
#include <QSerialPort>
#endif

// A failure of the serial port: opening, writing, or the line going away.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The line has gone away (adapter unplugged, far end hung up); the port is already closed.
class LineLostError : public SerialError {
public:
    using SerialError::SerialError;
};

// The console's serial port: exactly the operations the console uses, with the line settings of
// the clock bus fixed at 19200 baud, 8 data bits, no parity, one stop bit, no flow control and DTR
// and RTS held inactive.
//
// A short name is opened as the virtual port of that name (see devicetable.h) when one exists,
// else as /dev/<name>. Failures to open or write are thrown as SerialError with a message that
// names the port and the reason, in the operator's words (portproblem.h).
//
// Received bytes are announced by RxChar(count) on the window thread, never from inside a write:
// the console's frame parser and its sender must not run inside each other.
//
// When the line goes away (adapter unplugged, far end hung up, or a write the port does not take
// within StalledWriteMs), the port closes at once, so the error does not repeat, and it is
// reported once: the next write or open throws LineLostError, or, when none comes first, lineLost
// is raised.
class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    QString Port() const { return name_; }
    // Setting the name it already has does nothing; setting another while open closes the port.
    // It is not opened again here: only an Open does that (START, or a send of the connected
    // console), so a port never opens behind a console that shows "ROZŁĄCZONY".
    void setPort(const QString& name);
    bool Connected() const;
    void Open();
    void Close();
    void setBaudRate(qint32 baud);
    // A write the port has not taken within this long is a lost line. The longest frame on the bus,
    // a firmware block of 69 bytes, takes 36 ms on the wire at 19200 baud, and the system takes
    // it into its own buffer at once; a port that holds it for seven times that has stopped (a
    // wedged USB adapter, output held off by flow control). The window then waits once, for a
    // quarter of a second, and the port is closed.
    static constexpr int StalledWriteMs = 250;

    // Returns once the port has taken every byte; StalledWriteMs at the most.
    void WriteStr(const QByteArray& bytes);
    // As many bytes as are waiting, up to `count`.
    QByteArray ReadStr(qint64 count);

    // Where a short port name is opened: the virtual port's target, else /dev/<name>.
    static QString systemLocation(const QString& name);

signals:
    void RxChar(int count);
    void lineLost(const QString& message);

private:
    // Opens device_ and sets its line; throws SerialError when it cannot.
    void openDevice();
    void onReadyRead();
#ifdef Q_OS_WIN
    void onLineLost();
#else
    void onError(QSerialPort::SerialPortError error);
    // The line has gone away for `problem`: closes the port and reports it.
    void loseLine(PortProblem problem);
#endif
    QString failure(const QString& what) const;
    // The line has gone away for `problem` and the port is closed: keeps the report for once.
    void reportLineLost(PortProblem problem);
    void throwIfLineLost();

#ifdef Q_OS_WIN
    // Qt's serial module cannot receive under Wine, where the Windows build is tested; the same
    // overlapped Win32 form works there and on Windows (serialport_win.cpp).
    Win32SerialLine port_;
#else
    QSerialPort port_;
#endif
    QString name_ = QStringLiteral("COM1");
    QString device_; // where the open port was opened: systemLocation(name_) at the time
    qint32 baudRate_ = bus::LineBaud;
    bool lineLostUnreported_ = false;
    QString lostMessage_;
};
