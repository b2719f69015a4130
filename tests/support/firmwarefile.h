#pragma once

#include <QByteArray>

// A firmware file's bytes: the magic, the body, and the XOR of everything before it as the check
// byte (spoilt when asked).
inline QByteArray firmwareFile(const QByteArray& body, const QByteArray& magic = "zfr",
                               bool badCheck = false) {
    QByteArray file = magic + body;
    quint8 check = 0;
    for (char b : file)
        check ^= quint8(b);
    return file + char(badCheck ? check ^ 0x01 : check);
}
