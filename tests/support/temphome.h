#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "settings/settingsfile.h"

// Points HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a fresh temporary folder for the test's
// lifetime, so no test touches the user's real settings or ports. Create it before anything
// asks QStandardPaths. On Windows, where the settings file is c:\z.cf, its config folder stands in
// for drive C:.
class TempHome {
public:
    TempHome() {
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
        setSettingsDriveForTests(config());
    }
    ~TempHome() { setSettingsDriveForTests(QString()); }
    QString path() const { return dir.path(); }
    QString config() const { return dir.path() + QStringLiteral("/config"); }
    QString runtime() const { return dir.path() + QStringLiteral("/runtime"); }

private:
    QTemporaryDir dir;
};
