#pragma once

#include "require.h"
#include "settings/checkedfile.h"
#include "silentnotices.h"

#include <QBuffer>
#include <algorithm>
#include <memory>

// Helpers shared by the fuzz targets that read files through the file container.

// Reads `file` as an opened file would be read. The buffer lives on the heap, so the sanitizer
// sees any access past its end.
inline bool readChecked(const QByteArray& file, const QByteArray& magic, FileBuffer& buffer,
                        SilentNotices& notices) {
    QByteArray contents = file;
    QBuffer device(&contents);
    device.open(QIODevice::ReadOnly);
    const bool ok = ReadCheckedFile(device, magic, buffer, notices);
    require(!device.isOpen()); // closed whatever the outcome
    return ok;
}

// Whether the buffer starts with the file's bytes.
inline bool holds(const FileBuffer& buffer, const QByteArray& file) {
    return file.size() <= FileBuffer::Size &&
           std::equal(file.cbegin(), file.cend(), reinterpret_cast<const char*>(buffer.bytes.data()));
}
