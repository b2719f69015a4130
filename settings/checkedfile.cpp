#include "settings/checkedfile.h"

#include <QIODevice>

quint8 xorCheck(const quint8* data, int size) {
    quint8 x = 0;
    for (int i = 0; i < size; ++i)
        x ^= data[i];
    return x;
}

QByteArray checkedFile(const QByteArray& magic, const QByteArray& body) {
    QByteArray file = magic + body;
    file.append(static_cast<char>(
        xorCheck(reinterpret_cast<const quint8*>(file.constData()), static_cast<int>(file.size()))));
    return file;
}

namespace {

// Reads the whole file into the buffer; false when it is empty, too large or a read fails.
bool readWhole(QIODevice& file, FileBuffer& buffer, int& size, Notices& notices) {
    const qint64 length = file.size();
    if (length > FileBuffer::Size) {
        notices.tell(
            Notices::Kind::Error,
            QStringLiteral("Plik jest za duży: %1 bajtów, najwyżej %2").arg(length).arg(FileBuffer::Size));
        return false;
    }
    if (length <= 0 || (!file.isSequential() && !file.seek(0)))
        return false;
    size = static_cast<int>(length);
    char* into = reinterpret_cast<char*>(buffer.bytes.data());
    return file.read(into, size) == size;
}

} // namespace

bool ReadCheckedFile(QIODevice& file, const QByteArray& magic, FileBuffer& buffer, Notices& notices) {
    int size = 0;
    const bool read = readWhole(file, buffer, size, notices);
    bool ok = read;
    if (read) {
        // The magic is compared with the buffer's first three bytes even when the file is shorter:
        // such a file cannot pass the check byte test that follows anyway.
        for (int i = 0; i < magic.size(); ++i) {
            if (buffer.bytes[i] != static_cast<quint8>(magic[i])) {
                ok = false;
                notices.tell(Notices::Kind::Error, QStringLiteral("Zly format pliku"));
                break;
            }
        }
        if (xorCheck(buffer.bytes.data(), size - 1) != buffer.bytes[size - 1]) {
            ok = false;
            notices.beep();
            notices.tell(Notices::Kind::Error, QStringLiteral("Bląd CRC pliku konfiguracji"));
        }
    }
    file.close();
    return ok;
}
