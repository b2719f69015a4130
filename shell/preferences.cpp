#include "shell/preferences.h"

#include <QDir>
#include <QStandardPaths>

QString Preferences::filePath() {
#ifdef Q_OS_WIN
    // The roaming application data of the user, as Windows names it for every program; the local
    // one should that name be missing.
    QString folder = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folder + QStringLiteral("/Czasomir/czasomir.ini");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/czasomir/czasomir.ini");
#endif
}

Preferences::Preferences() : settings_(filePath(), QSettings::IniFormat) {}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return settings_.value(key, fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
    settings_.sync();
}
