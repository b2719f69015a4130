#pragma once

#include <QtGlobal>

// The clock bus line: 19200 baud, 8 data bits, no parity, one stop bit. Each byte on the line is a
// start bit, its 8 data bits and a stop bit.
namespace bus {

constexpr int LineBaud = 19200;
constexpr int BitsPerByte = 10;

// Nanoseconds that `bytes` bytes sent back to back take on the line: a 69-byte firmware block
// frame takes about 35.9 ms, one byte about 0.52 ms.
constexpr qint64 lineTimeNs(qint64 bytes) {
    return bytes * BitsPerByte * 1'000'000'000 / LineBaud;
}

} // namespace bus
