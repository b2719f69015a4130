#pragma once

#include "link/serialline.h"

#include <QMetaObject>

// A serial line whose far end the test plays: what the console opens and writes is kept, and the
// test makes bytes arrive, the port refuse or stall, and the line go away. It keeps the line's
// contract (serialline.h) as the system's lines do: bytes are announced from the event loop, never
// inside a write; a lost line is closed, then reported once.
class FakeSerialLine : public SerialLine {
public:
    // What the next open comes to; opened by default.
    OpenResult nextOpen;
    // The port refuses writes (it stays open); errorString() then says why.
    bool refuseWrites = false;
    // The port takes nothing more: a write is not taken within its bound, and the line is lost.
    bool stalled = false;

    // What the console did: the name and rate of the last open, how many opens, every byte the
    // port took, and the bound the last write was given.
    QString openedName;
    qint32 baudRate = 0;
    int opens = 0;
    QByteArray written;
    int writeBound = -1;

    // Bytes from the far end: kept until read, announced on the event loop's next pass.
    void send(const QByteArray& bytes) {
        received_ += bytes;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (open_ && !received_.isEmpty())
                    emit bytesArrived();
            },
            Qt::QueuedConnection);
    }

    // The line goes away for `cause`: closed, then reported (nothing when it is closed already).
    void goAway(PortProblem cause) {
        if (!open_)
            return;
        close();
        emit lineLost(cause);
    }

    OpenResult open(const QString& name, qint32 rate) override {
        openedName = name;
        baudRate = rate;
        ++opens;
        open_ = nextOpen.outcome == OpenResult::Opened;
        return nextOpen;
    }
    bool isOpen() const override { return open_; }
    void close() override {
        open_ = false;
        received_.clear();
    }
    bool setBaudRate(qint32 rate) override {
        baudRate = rate;
        return true;
    }
    bool write(const QByteArray& bytes, int timeoutMs) override {
        writeBound = timeoutMs;
        if (!open_ || refuseWrites)
            return false;
        if (stalled) {
            goAway(PortProblem::Stalled);
            return false;
        }
        written += bytes;
        return true;
    }
    qint64 bytesAvailable() const override { return received_.size(); }
    QByteArray read(qint64 count) override {
        const QByteArray taken = received_.left(count);
        received_.remove(0, taken.size());
        return taken;
    }
    QString errorString() const override { return QStringLiteral("the fake port refuses"); }

private:
    bool open_ = false;
    QByteArray received_;
};
