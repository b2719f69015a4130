#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <array>
#include <optional>

#include "settings/settingsfile.h"

// Points HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and APPDATA (where Windows keeps the preferences)
// at a fresh temporary folder for the test's lifetime, so no test touches the user's real settings,
// preferences or ports. Create it before anything
// asks QStandardPaths. On Windows, where the settings file is c:\z.cf, its config folder stands in
// for drive C:. One made while another lives (a test's own inside its class's) gives the folders
// back to the other when it goes.
class TempHome {
public:
    TempHome() {
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QDir(dir.path()).mkpath(QStringLiteral("appdata"));
        QFile::setPermissions(runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (int i = 0; i < int(names.size()); ++i)
            if (qEnvironmentVariableIsSet(names[i]))
                earlier[i] = qgetenv(names[i]);
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
        qputenv("APPDATA", QDir::toNativeSeparators(appData()).toUtf8());
        drives().append(config());
        setSettingsDriveForTests(config());
    }
    ~TempHome() {
        for (int i = 0; i < int(names.size()); ++i) {
            if (earlier[i])
                qputenv(names[i], *earlier[i]);
            else
                qunsetenv(names[i]);
        }
        drives().removeLast();
        setSettingsDriveForTests(drives().isEmpty() ? QString() : drives().last());
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir.path(); }
    QString config() const { return dir.path() + QStringLiteral("/config"); }
    QString runtime() const { return dir.path() + QStringLiteral("/runtime"); }
    QString appData() const { return dir.path() + QStringLiteral("/appdata"); }

private:
    // The settings drives of the homes alive, the newest last.
    static QList<QString>& drives() {
        static QList<QString> alive;
        return alive;
    }

    static constexpr std::array<const char*, 4> names{"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                                      "APPDATA"};
    std::array<std::optional<QByteArray>, 4> earlier;
    QTemporaryDir dir;
};
