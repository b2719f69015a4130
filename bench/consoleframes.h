#pragma once

#include "bus/frame.h"

#include <QByteArray>
#include <poll.h>
#include <unistd.h>

// The far end of the console's line in a benchmark: the bytes the console wrote, and the frames
// in them.

// Waits up to 20 ms for bytes from the console on `fd` and appends them to `pending`; false when
// none came.
inline bool readFromConsole(int fd, QByteArray& pending) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
        return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<int>(n));
    return true;
}

// Takes each whole frame off the front of `pending` (bytes before a start byte are dropped) and
// hands it to `frame`; a frame not yet whole stays.
template <typename OnFrame> void takeFrames(QByteArray& pending, OnFrame&& frame) {
    while (!pending.isEmpty()) {
        if (quint8(pending[0]) != bus::StartByte) {
            pending.remove(0, 1);
            continue;
        }
        if (pending.size() < 3 || pending.size() < bus::frameSize(quint8(pending[2])))
            return;
        const QByteArray whole = pending.left(bus::frameSize(quint8(pending[2])));
        pending.remove(0, whole.size());
        frame(whole);
    }
}
