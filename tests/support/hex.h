#pragma once

#include <QByteArray>

// Bytes written as the line's traces show them: "5A 01 01 60 BC".
inline QByteArray hex(QByteArray text) {
    return QByteArray::fromHex(text.replace(' ', ""));
}
