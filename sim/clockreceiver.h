#pragma once

#include "bus/messages.h"

#include <QByteArray>
#include <optional>

// What a clock's receiver makes of the bytes on the line. Unlike the console it takes payloads up
// to a firmware block (65 bytes), and after a frame with a bad checksum it hunts again from the
// byte after that frame's start byte, so a stray 0x5A costs at most the frame it hid.
namespace sim {

constexpr int MaxClockPayload = bus::FirmwareBlockPayloadSize; // a firmware block

struct LineFrame {
    enum Kind { Accepted, BadChecksum };
    Kind kind = Accepted;
    quint8 address = 0;
    QByteArray payload;
    QByteArray bytes; // the whole frame as it was on the line
};

class ClockReceiver {
public:
    // Takes one byte; gives the frame (accepted or refused) it completes, if any. A refused frame
    // gives back its bytes after its start byte, which are hunted through again before the next
    // byte is taken, so feed() may complete several frames: call takeNext() until it gives nothing.
    std::optional<LineFrame> feed(char byte);
    std::optional<LineFrame> takeNext();

private:
    QByteArray buffer_; // begins with a start byte whenever it is not empty
};

} // namespace sim
