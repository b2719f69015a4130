/*
 * Builds bus frames and takes them apart: buildFrame lays out the start byte, address, length and
 * payload, then appends their checksum; frameAddress and framePayload read a whole frame back by
 * fixed position.
 */
#include "bus/frame.h"

namespace bus {

quint8 checksum(const QByteArray& bytes) {
    quint8 sum = 0;
    for (char c : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    return sum;
}

quint8 frameAddress(QByteArrayView frame) {
    return static_cast<quint8>(frame.at(AddressAt));
}

QByteArray framePayload(QByteArrayView frame) {
    // The payload length comes from the frame's size, not from its length byte.
    return frame.sliced(PayloadAt, frame.size() - frameSize(0)).toByteArray();
}

QByteArray buildFrame(quint8 address, const QByteArray& payload) {
    QByteArray frame;
    frame.reserve(frameSize(static_cast<int>(payload.size())));
    frame.append(static_cast<char>(StartByte));
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(static_cast<quint8>(payload.size())));
    frame.append(payload);
    // The checksum covers every byte appended so far: address 2 with payload 02 gives 5A 02 01 02
    // and checksum 0x5F.
    frame.append(static_cast<char>(checksum(frame)));
    return frame;
}

} // namespace bus
