#pragma once

#include "settings/filebuffer.h"

#include <QByteArray>

class QIODevice;

// Reads the whole opened file into `buffer` from position 0 and checks it: the first three bytes
// must be `magic` ("Zly format pliku" otherwise) and the last byte the XOR of all before it (a
// beep and "Bląd CRC pliku konfiguracji" otherwise). An empty file, or a read that fails, is
// refused without a message; a file larger than the buffer is refused with one. The file is
// closed whatever the outcome. True when the file passed.
bool ReadCheckedFile(QIODevice& file, const QByteArray& magic, FileBuffer& buffer);
