#pragma once

#include "settings/checkedfile.h"

#include <QByteArray>

// A firmware file's bytes: the magic, the body, and the check byte (spoilt when asked).
inline QByteArray firmwareFile(const QByteArray& body, const QByteArray& magic = "zfr",
                               bool badCheck = false) {
    QByteArray file = checkedFile(magic, body);
    if (badCheck)
        file.back() = static_cast<char>(file.back() ^ 0x01);
    return file;
}
