// Unix: the XDG base directories.
#include "settings/userfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// An XDG variable counts only when it holds an absolute path; else its default under the home.
QString xdgFolder(const char* variable, const QString& underHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + underHome;
}
} // namespace

QString preferencesFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/czasomir/czasomir.ini");
}

QString eventLogFolder() {
    // Qt 6.4 has no location for state: the XDG rule, by hand.
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/czasomir/log");
}
