#include "maintenance/firmwarefilecheck.h"

#include "maintenance/firmwaretransfer.h"
#include "settings/checkedfile.h"
#include "shell/prompts.h"

#include <QFile>

bool checkFirmwareFile(QFile& file, quint16 firmwareSize, FileBuffer& buffer, QWidget* boxParent) {
    // The settings file's reader refuses an empty file without a word; an empty firmware file is
    // the operator's choice, so they are told why it cannot be sent.
    if (file.size() == 0) {
        showError(QStringLiteral("Plik jest pusty (0 bajtów)"), boxParent);
        return false;
    }
    PromptNotices notices(boxParent);
    if (!ReadCheckedFile(file, QByteArray(FirmwareMagic), buffer, notices))
        return false;
    if (firmwareImage(buffer, firmwareSize).isEmpty()) {
        showError(QStringLiteral("Plik nie zawiera obrazu firmware"), boxParent);
        return false;
    }
    return true;
}
