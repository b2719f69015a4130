#include "bus/virtualports.h"

#include <QStandardPaths>

namespace bus {

QString virtualPortsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/czasomir/ports");
}

} // namespace bus
