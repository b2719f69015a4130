// Where the console keeps its preferences and its event log in the user's own folders, on each
// system: the Linux branch runs here, the Windows branch under Wine (scripts/windows.sh).
#include "settings/userfolders.h"
#include "support/temphome.h"

#include <QtTest>

class TstUserFolders : public QObject {
    Q_OBJECT
private slots:
    void inTheUsersOwnFolders() {
        TempHome home;
#ifdef Q_OS_WIN
        QCOMPARE(preferencesFilePath(), home.appData() + QStringLiteral("/Czasomir/czasomir.ini"));
        QCOMPARE(eventLogFolder(), home.localAppData() + QStringLiteral("/Czasomir/log"));
#else
        QCOMPARE(preferencesFilePath(), home.config() + QStringLiteral("/czasomir/czasomir.ini"));
        QCOMPARE(eventLogFolder(), home.state() + QStringLiteral("/czasomir/log"));
#endif
    }

    // Without the variable, each system's own default.
    void withoutTheVariable() {
        TempHome home;
#ifdef Q_OS_WIN
        qunsetenv("LOCALAPPDATA");
        qunsetenv("APPDATA");
        // Windows' own folders for the user, as Qt finds them.
        const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(!local.isEmpty());
        QCOMPARE(eventLogFolder(), local + QStringLiteral("/Czasomir/log"));
        QCOMPARE(preferencesFilePath(), local + QStringLiteral("/Czasomir/czasomir.ini"));
#else
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(eventLogFolder(), home.path() + QStringLiteral("/.local/state/czasomir/log"));
        // A relative path is no XDG folder.
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(eventLogFolder(), home.path() + QStringLiteral("/.local/state/czasomir/log"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(preferencesFilePath(), home.path() + QStringLiteral("/.config/czasomir/czasomir.ini"));
#endif
    }
};

QTEST_GUILESS_MAIN(TstUserFolders)
#include "tst_userfolders.moc"
