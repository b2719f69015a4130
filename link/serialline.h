#pragma once

#include "link/portproblem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// The serial line under the console's port (serialport.h): the one thing that differs per system.
// On Linux it is QtSerialLine (Qt's serial port, qtserialline.h), on Windows Win32SerialLine
// (win32serialline.h); makeSystemSerialLine picks it, and tests put FakeSerialLine
// (tests/support/fakeserialline.h) in its place.
//
// What every line keeps to (tests/tst_serialline.cpp holds each line to it):
// - open takes the name the operator chose and sets the clock line at the given rate: 8 data bits,
//   no parity, one stop bit, no flow control, DTR and RTS inactive. A refused open leaves the line
//   closed; so does a refused setting, after the port had opened.
// - write returns once the port has taken every byte, or after `timeoutMs` at the most: a port
//   that has not taken them by then has stalled, and that is a lost line.
// - bytesArrived is raised on the line's thread from its event loop, never from inside a write, so
//   the console's frame parser and its sender never run inside each other.
// - When the line goes away (adapter unplugged, far end hung up, a stalled write), the line closes
//   first and then raises lineLost with the cause, once; inside a write when the write found it,
//   and that write returns false. A closed line raises nothing more.
class SerialLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What an open came to: opened; refused (`refusal` says why); or opened but the line's
    // settings refused, the port closed again (`refusal.systemText` has the system's words).
    struct OpenResult {
        enum Outcome { Opened, Refused, SettingsRefused };
        Outcome outcome = Opened;
        OpenRefusal refusal;
    };

    // Opens the port the operator calls `name` (see the system's line for where that is) and
    // sets the line at `baudRate`.
    virtual OpenResult open(const QString& name, qint32 baudRate) = 0;
    virtual bool isOpen() const = 0;
    // Closes an open port; what it has not sent yet is dropped. Raises nothing.
    virtual void close() = 0;
    // Changes an open port's rate; false when the port refuses.
    virtual bool setBaudRate(qint32 baudRate) = 0;

    // Sends every byte, waiting at most `timeoutMs` for the port to take them. False when they
    // were not taken: either the line was lost on the way (it is closed and lineLost has been
    // raised) or the port refused them and stays open (errorString() says why).
    virtual bool write(const QByteArray& bytes, int timeoutMs) = 0;

    // Received bytes not read yet; up to `count` of them are taken out.
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 count) = 0;

    // The system's words for the last failure.
    virtual QString errorString() const = 0;

signals:
    // Bytes have come in: bytesAvailable() is more than before.
    void bytesArrived();
    // The line has gone for `cause`; raised once, after the port was closed.
    void lineLost(PortProblem cause);
};

// The line of this system (defined beside it: qtserialline.cpp on Linux, win32serialline.cpp on
// Windows; link/CMakeLists.txt builds one of them).
std::unique_ptr<SerialLine> makeSystemSerialLine();
