// Windows: the user's roaming and local application data, as Windows names them for every program.
#include "settings/userfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// The folder a variable of Windows' names; `fallback` should that name be missing.
QString knownFolder(const char* variable, QStandardPaths::StandardLocation fallback) {
    const QString folder = QDir::fromNativeSeparators(qEnvironmentVariable(variable));
    return folder.isEmpty() ? QStandardPaths::writableLocation(fallback) : folder;
}
} // namespace

QString preferencesFilePath() {
    // Roaming: what the operator chose goes with the user to another PC of the domain.
    return knownFolder("APPDATA", QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Czasomir/czasomir.ini");
}

QString eventLogFolder() {
    // Local: a record of this PC's events stays on it.
    return knownFolder("LOCALAPPDATA", QStandardPaths::GenericDataLocation) + QStringLiteral("/Czasomir/log");
}
