#include "settings/checkedfile.h"

#include "link/prompts.h"

#include <QIODevice>
#include <QScopeGuard>
#include <algorithm>

bool ReadCheckedFile(QIODevice& file, const QByteArray& magic, FileBuffer& buffer) {
    const auto closeFile = qScopeGuard([&file] { file.close(); });
    const qint64 size = file.size();
    if (size > static_cast<qint64>(buffer.bytes.size())) {
        showError(QStringLiteral("Plik jest za duży"));
        return false;
    }
    if (size <= 0)
        return false;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return false;
    std::copy(bytes.cbegin(), bytes.cend(), buffer.bytes.begin());

    bool passed = true;
    if (bytes.left(3) != magic) {
        passed = false;
        showError(QStringLiteral("Zly format pliku"));
    }
    quint8 check = 0;
    for (qint64 i = 0; i + 1 < size; ++i)
        check ^= buffer.bytes[static_cast<size_t>(i)];
    if (check != buffer.bytes[static_cast<size_t>(size - 1)]) {
        passed = false;
        prompts().beep();
        showError(QStringLiteral("Bląd CRC pliku konfiguracji"));
    }
    return passed;
}
