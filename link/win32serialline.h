#pragma once

#include "link/portproblem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// A COM port spoken to through Win32 directly, in the classic overlapped form that behaves alike on
// Windows and under Wine: the port opened as \\.\COMn, the line set to 8N1 without flow control
// and with DTR and RTS held inactive, one read always pending that completes as soon as a byte has
// come in, taking with it what else is waiting by then, and writes that wait a bounded time.
// Received bytes are kept here until read; their arrival is announced on the thread that owns the
// line (the window thread).
//
// A failed read or write means the line has gone (the adapter was pulled, the far end hung up):
// the port is closed at once and lineLost is raised, once. So is a write the port has not taken
// within its bound: a stalled adapter must not freeze the window.
class Win32SerialLine : public QObject {
    Q_OBJECT
public:
    explicit Win32SerialLine(QObject* parent = nullptr);
    ~Win32SerialLine() override;

    // The device path a port name is opened as: "COM5" -> "\\.\COM5" (the only form that also
    // reaches COM10 and above).
    static QString devicePath(const QString& portName);

    // Opens the port. False, with problem() telling why, when it cannot be opened.
    bool open(const QString& portName);
    // Sets the open port's line (`baudRate` 8N1, no flow control, DTR and RTS inactive) and its
    // read time-outs, and starts receiving. False when the port refuses.
    bool configure(qint32 baudRate);
    void close();
    bool isOpen() const;
    bool setBaudRate(qint32 baudRate);

    // Sends every byte, waiting at most `timeoutMs` for the port to take them. False when the line
    // was lost on the way (then it is closed and lineLost has been raised) or is not open.
    bool write(const QByteArray& bytes, int timeoutMs);

    // Received bytes not read yet; up to `count` of them are taken out.
    qint64 bytesAvailable() const;
    QByteArray read(qint64 count);

    // Why the last open failed or the line went away, in the operator's terms; the Win32 error
    // code behind it; and the system's own words for that code.
    PortProblem problem() const { return problem_; }
    quint32 systemError() const { return systemError_; }
    QString errorString() const;

signals:
    // Bytes have come in: bytesAvailable() is more than before.
    void bytesArrived();
    // The line has gone; raised once, after the port was closed.
    void lineLost();

private:
    struct Io;
    // Sets the open port's DCB and time-outs; false, with systemError() set, when it refuses.
    bool setLine(qint32 baudRate);
    // Starts the next read; 0, or the Win32 error code when it could not start.
    quint32 startRead();
    void readAgain();
    void onReadDone();
    // Appends what is already waiting in the port's input queue, up to a read's worth.
    void takeWaiting();
    void lose(quint32 systemError);

    std::unique_ptr<Io> io_;
    QString portName_;
    QByteArray received_;
    PortProblem problem_ = PortProblem::OtherRefusal;
    quint32 systemError_ = 0;
};
