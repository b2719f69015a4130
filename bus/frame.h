#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// One frame on the clock bus, the same in both directions:
//   0x5A, address, length L, L payload bytes, checksum (low 8 bits of the sum of all bytes before it).
namespace bus {

constexpr quint8 StartByte = 0x5A;
// A received frame with a longer payload is refused; a status reply carries 4 bytes.
constexpr int MaxReceivedPayload = 11;

// Where a frame's bytes stand, counted from 0: the start byte, then these.
constexpr int AddressAt = 1;
constexpr int LengthAt = 2;
constexpr int PayloadAt = 3;

// Bytes of a frame with a payload of `payloadSize` bytes: start byte, address, length, checksum.
constexpr int frameSize(int payloadSize) {
    return payloadSize + 4;
}

// The address byte and the payload of a whole frame, start byte to checksum.
quint8 frameAddress(QByteArrayView frame);
QByteArray framePayload(QByteArrayView frame);

quint8 checksum(const QByteArray& bytes);
QByteArray buildFrame(quint8 address, const QByteArray& payload);

} // namespace bus
