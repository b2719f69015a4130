#pragma once

#include "settings/filebuffer.h"

#include <QtGlobal>

class QFile;
class QWidget;

// Reads the opened firmware file `file`, `firmwareSize` bytes long (its size's low 16 bits), into
// the file buffer and checks it: empty or not, the container (magic "zfr", check byte, size), and
// that it holds an image at all. False, after a box over `boxParent` that says why, when the file
// cannot be sent; the buffer then holds whatever was read of it.
bool checkFirmwareFile(QFile& file, quint16 firmwareSize, FileBuffer& buffer, QWidget* boxParent);
