#pragma once

#include "link/clockbus.h"

#include <QByteArray>
#include <QList>
#include <functional>

// When the console began to write each frame, as its bus tells an observer; `onFrame` runs after
// each one.
class FrameTimes : public ClockBusObserver {
public:
    void sent(const QByteArray& frame, qint64 nanos) override {
        frames << frame;
        began << nanos;
        if (onFrame)
            onFrame(frame);
    }
    void received(const QByteArray&, qint64) override {}
    void dropped(Dropped, QByteArrayView) override {}
    void accepted(QByteArrayView) override {}

    QList<QByteArray> frames;
    QList<qint64> began;
    std::function<void(const QByteArray&)> onFrame;
};
