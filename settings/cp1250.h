#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Windows-1250, the Central European code page the clock names are stored in: bytes below 0x80
// are ASCII, each byte above stands for one character of the table. The five bytes the code page
// leaves unassigned (0x81, 0x83, 0x88, 0x90, 0x98) stand for the control characters of the same
// number, as Windows reads them, so every byte reads back as itself. The table is our own, the
// same on every system: a settings file written on one reads the same on the other.

// The characters the bytes stand for, one per byte.
QString decodeCp1250(QByteArrayView bytes);

// The byte that stands for `c`, or nothing when Windows-1250 lacks it.
std::optional<char> encodeCp1250(char32_t c);
