#pragma once

#include "settings/filebuffer.h"
#include "settings/notices.h"

#include <QByteArray>

class QIODevice;

// Every file the console reads has the same container: a three-character magic naming the kind of
// file ("zcf" settings, "zfr" firmware), a body, and a check byte, the XOR of all bytes before it.
constexpr int ContainerMagicSize = 3;
constexpr int ContainerOverhead = ContainerMagicSize + 1; // the magic and the check byte

// The magic of a firmware file (the settings file's is SettingsMagic).
inline constexpr char FirmwareMagic[] = "zfr";

// XOR of `size` bytes starting from 0; the check byte of a file container.
quint8 xorCheck(const quint8* data, int size);

// A whole file in the container: the magic, the body, and the check byte over both.
QByteArray checkedFile(const QByteArray& magic, const QByteArray& body);

// Reads the whole of the already opened `file` into `buffer` from position 0 and checks its magic
// and check byte, telling its own messages; closes the file whatever the outcome. True only when
// the whole file was read and both checks passed. An empty or unreadable file is refused without a
// message; a file larger than the buffer is refused with one, and nothing of it is read.
bool ReadCheckedFile(QIODevice& file, const QByteArray& magic, FileBuffer& buffer, Notices& notices);
