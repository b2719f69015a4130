/*
 * Builds the folder path for virtual port entries under the runtime location, and each port's
 * lock-file path.
 */
#include "bus/virtualports.h"

#include <QStandardPaths>

namespace bus {

QString virtualPortsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/czasomir/ports");
}

QString virtualPortLockFile(const QString& name) {
    return virtualPortsFolder() + QStringLiteral("/.%1.lock").arg(name);
}

} // namespace bus
