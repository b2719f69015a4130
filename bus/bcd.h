#pragma once

#include <QString>
#include <QtGlobal>

// Packed BCD, as minutes and seconds travel on the bus: two decimal digits in one byte, the first
// in the high nibble ("59" is 0x59).
namespace bus {

// `value` 0..99 as two BCD digits.
constexpr quint8 toBcd(int value) {
    return static_cast<quint8>((value / 10) << 4 | value % 10);
}

// The number a BCD byte stands for; a nibble above 9 counts as it is (0x1A is 20).
constexpr int fromBcd(quint8 byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// Each nibble written as its decimal value, as a clock's display shows it: 0x59 is "59", and a
// nibble above 9 takes two characters (0x1A is "110").
inline QString nibbleDigits(quint8 byte) {
    return QString::number(byte >> 4) + QString::number(byte & 0x0F);
}

} // namespace bus
