#pragma once

#include "settings/checkedfile.h"

#include <QByteArray>
#include <QRandomGenerator>

// A firmware image of `size` bytes in which every block of the transfer differs from every other:
// each byte value occurs, and the pattern repeats only after 64 KiB, more than any image holds, so
// a block sent twice, out of its place or cut short shows in what the clock loads.
inline QByteArray testImage(int size) {
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 31 + i / 256);
    return image;
}

// A firmware image of `size` random bytes (see seededrandom.h for a generator to replay).
inline QByteArray randomImage(int size, QRandomGenerator& random) {
    QByteArray image(size, Qt::Uninitialized);
    for (char& b : image)
        b = static_cast<char>(random.bounded(256));
    return image;
}

// A firmware file's bytes: the magic, the body, and the check byte (spoilt when asked).
inline QByteArray firmwareFile(const QByteArray& body, const QByteArray& magic = "zfr",
                               bool badCheck = false) {
    QByteArray file = checkedFile(magic, body);
    if (badCheck)
        file.back() = static_cast<char>(file.back() ^ 0x01);
    return file;
}
