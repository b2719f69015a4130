#pragma once

#include <QByteArray>
#include <cstdint>

// One frame on the clock bus, the same in both directions:
//   0x5A, address, length L, L payload bytes, checksum (low 8 bits of the sum of all bytes before it).
namespace bus {

constexpr quint8 StartByte = 0x5A;
// A received frame with a longer payload is refused; a status reply carries 4 bytes.
constexpr int MaxReceivedPayload = 11;

// Bytes of a frame with a payload of `payloadSize` bytes: start byte, address, length, checksum.
constexpr int frameSize(int payloadSize) {
    return payloadSize + 4;
}

quint8 checksum(const QByteArray& bytes);
QByteArray buildFrame(quint8 address, const QByteArray& payload);

} // namespace bus
