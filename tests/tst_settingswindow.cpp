#include "bus/clocks.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "settings/fileaccess.h"
#include "settings/settingsfile.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/files.h"
#include "support/oddfiles.h"
#include "support/recordingprompts.h"
#include "support/settingsfiles.h"
#include "support/temphome.h"
#include "support/unprivileged.h"
#ifndef Q_OS_WIN
#include "support/virtualport.h"
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

// The settings file as the main window writes and applies it.
class TstSettingsWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;
    std::unique_ptr<RecordingPrompts> recorder;
    std::shared_ptr<FakeDeviceTable::Contents> table;

    std::unique_ptr<TForm1> makeForm() {
        return std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
    }

private slots:
    void init() {
        home = std::make_unique<TempHome>();
        recorder = std::make_unique<RecordingPrompts>();
        table = std::make_shared<FakeDeviceTable::Contents>();
        table->devices = {{"a", "COM1"}, {"b", "COM2"}, {"c", "COM3"}};
    }
    void cleanup() {
        recorder.reset();
        home.reset();
    }

    void savingTheInitialWindow() {
        auto form = makeForm();
        QCOMPARE(recorder->boxes(), QStringList{"plain: Brak pliku z konfiguracja"});
        QVERIFY(!QFile::exists(settingsFilePath()));
        control<QAction>(*form, "Zapiszustawienia1")->trigger();
        const QByteArray first = fileContents(settingsFilePath());
        QCOMPARE(first.size(), 55);
        QCOMPARE(quint8(first.at(54)), quint8(0x7B));
        QCOMPARE(first.toHex(' '), EncodedSettings(initialSettings()).bytes().toHex(' '));
        QCOMPARE(recorder->boxes().last(), QStringLiteral("information: Zapisano plik z konfiguracją"));
        control<QAction>(*form, "Zapiszustawienia1")->trigger();
        QCOMPARE(fileContents(settingsFilePath()), first);
    }

    // Each row changes the window, saves, and starts a new window that must show the same.
    void savedSettingsComeBack_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("active");
        QTest::addColumn<QList<bool>>("countDown");
        QTest::addColumn<QList<bool>>("displayOff");
        QTest::addColumn<QList<int>>("brightness");
        QTest::addColumn<QList<bool>>("rtc");
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("varied") << 2 << QStringList{"Hala", "Boisko", "", "Żółć ŁĄ"}
                                << QList<bool>{true, false, true, false}
                                << QList<bool>{false, true, false, true}
                                << QList<bool>{true, false, false, true} << QList<int>{0, 1, 2, 3}
                                << QList<bool>{true, false, true, false} << true;
        QTest::newRow("no port, long name")
            << -1 << QStringList{"Zegar przy wejściu głównym", "b", "c", "d"}
            << QList<bool>{false, false, false, false} << QList<bool>{true, true, true, true}
            << QList<bool>{false, false, false, false} << QList<int>{3, 3, 3, 0}
            << QList<bool>{false, true, false, true} << false;
    }
    void savedSettingsComeBack() {
        QFETCH(int, port);
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, active);
        QFETCH(QList<bool>, countDown);
        QFETCH(QList<bool>, displayOff);
        QFETCH(QList<int>, brightness);
        QFETCH(QList<bool>, rtc);
        QFETCH(bool, autoConnect);
        table->devices.append(
            SerialDevice{"x", "nosuchport"}); // kept last so that auto-connect never finds it
        {
            auto form = makeForm();
            control<QComboBox>(*form, "ComCombo")->setCurrentIndex(port);
            for (int clock = 1; clock <= bus::ClockCount; ++clock) {
                ClockPanel* panel = form->clockPanel(clock);
                panel->setName(names[clock - 1]);
                panel->setActive(active[clock - 1]);
                panel->setCountDown(countDown[clock - 1]);
                panel->setDisplayOff(displayOff[clock - 1]);
                panel->setBrightness(brightness[clock - 1]);
                panel->setRtcMode(rtc[clock - 1]);
            }
            control<QCheckBox>(*form, "BoxAuto")->setChecked(autoConnect);
            form->SaveSettings();
        }
        // Auto-connect is tried at first show only; the window is never shown here.
        auto form = makeForm();
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), port);
        QCOMPARE(control<QCheckBox>(*form, "BoxAuto")->isChecked(), autoConnect);
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            ClockPanel* panel = form->clockPanel(clock);
            const PanelSettings s = panel->settings();
            QCOMPARE(panel->name(), names[clock - 1]);
            QCOMPARE(s.active, active[clock - 1]);
            QCOMPARE(clockControl<QLineEdit>(*panel, "Z%1czas", clock)->isVisibleTo(panel),
                     active[clock - 1]);
            QCOMPARE(s.countDown, countDown[clock - 1]);
            QCOMPARE(s.displayOff, displayOff[clock - 1]);
            QCOMPARE(s.brightness, brightness[clock - 1]);
            QCOMPARE(form->state().RtcMode[clock], quint8(rtc[clock - 1] ? 1 : 0));
            // A display saved as off shows its time in white after loading.
            QCOMPARE(clockControl<QLineEdit>(*panel, "Z%1czas", clock)->palette().color(QPalette::Text),
                     displayOff[clock - 1] ? QColor(255, 255, 255) : QColor(0, 0, 255));
        }
    }

#ifndef Q_OS_WIN // the far end of the line is a pseudo-terminal
    void autoConnectFromTheFile() {
        VirtualPort line(QStringLiteral("clocks"));
        QVERIFY(line.isValid());
        table->devices.prepend(SerialDevice{line.slavePath(), line.name()});
        {
            auto form = makeForm();
            control<QCheckBox>(*form, "BoxAuto")->setChecked(true);
            form->SaveSettings();
        }
        auto form = makeForm();
        QVERIFY(control<QCheckBox>(*form, "BoxAuto")->isChecked());
        form->show();
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("POŁĄCZONY"));
        QVERIFY(form->comPort().Connected());
    }
#endif

    // Whatever stands at the settings file's place, or on the way to it, start-up goes on: the
    // failure handler says why the file cannot be read, and the window keeps its initial state.
    // Nothing that is not a regular file is opened: a FIFO would hold start-up for ever.
    void startUpGoesOnWhenTheFileCannotBeRead_data() {
        QTest::addColumn<QString>("kind");   // what OddFiles makes
        QTest::addColumn<QString>("report"); // %1: the settings file's path; the cause
        const QString cannotOpen = QStringLiteral("Nie można otworzyć pliku %1: ");
        const QString cannotRead = QStringLiteral("Nie można odczytać pliku %1: ");
        const QString notRegular = cannotOpen + QStringLiteral("to nie jest zwykły plik, lecz ");
        QTest::newRow("folder") << "folder" << notRegular + "folder";
#ifdef Q_OS_UNIX
        QTest::newRow("link to a folder") << "link to a folder" << notRegular + "folder";
        QTest::newRow("link to a device that refuses opening")
            << "link to a locked terminal" << notRegular + QStringLiteral("urządzenie znakowe");
        QTest::newRow("fifo") << "fifo" << notRegular + "kolejka FIFO";
        QTest::newRow("file the user may not read")
            << "unreadable file" << cannotOpen + QStringLiteral("brak uprawnień do odczytu tego pliku");
        QTest::newRow("folder the user may not search")
            << "unsearchable folder" << cannotRead + QStringLiteral("brak dostępu do folderu na ścieżce");
        QTest::newRow("plain file for the folder")
            << "file for its folder" << cannotRead + QStringLiteral("część ścieżki nie jest folderem");
        QTest::newRow("link loop for the folder")
            << "link loop for its folder"
            << cannotRead + QStringLiteral("pętla dowiązań symbolicznych na ścieżce");
#endif
    }
    void startUpGoesOnWhenTheFileCannotBeRead() {
        QFETCH(QString, kind);
        QFETCH(QString, report);
        if (kind == "unreadable file" || kind == "unsearchable folder")
            CZAS_RUN_ROW_UNPRIVILEGED(); // root reads and searches what nobody else may
        OddFiles odd;
        QVERIFY(odd.make(kind, settingsFilePath()));

        auto form = makeForm();
        // The cause, then on the next line what to do.
        QCOMPARE(recorder->boxes().size(), 1);
        const QString expected = "error: " + report.arg(QDir::toNativeSeparators(settingsFilePath())) + ".\n";
        QVERIFY2(recorder->boxes().first().startsWith(expected), qPrintable(recorder->boxes().first()));
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), 0);
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
        QVERIFY(!control<QCheckBox>(*form, "BoxAuto")->isChecked());
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            QCOMPARE(form->clockPanel(clock)->name(), QStringLiteral("Zegar %1").arg(clock));
            QVERIFY(form->clockPanel(clock)->settings().active);
        }
        QCOMPARE(form->centralWidget()->size(), QSize(313, 57)); // just the connection group
        form->show();
        QCOMPARE(control<QLineEdit>(*form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        QVERIFY(!form->comPort().Connected());
    }

    void failedSaveKeepsTheEarlierFile() {
        auto form = makeForm();
        form->SaveSettings();
        const QByteArray earlier = fileContents(settingsFilePath());
        QVERIFY(!earlier.isEmpty());
        recorder->shown.clear();

        // The settings folder stands where a plain file is: nothing can be created in it.
        const QString blockedConfig = home->path() + QStringLiteral("/plainfile");
        QFile plain(blockedConfig);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        qputenv("XDG_CONFIG_HOME", blockedConfig.toUtf8());
        setSettingsDriveForTests(blockedConfig);
        const QString blockedPath = settingsFilePath();
        form->clockPanel(1)->setName(QStringLiteral("Nowa"));
        try {
            form->SaveSettings();
            QFAIL("the save did not fail");
        } catch (const FileError& failure) {
            form->HandleException(failure);
        }
        qputenv("XDG_CONFIG_HOME", home->config().toUtf8());
        setSettingsDriveForTests(home->config());

        QCOMPARE(fileContents(settingsFilePath()), earlier);
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY(recorder->boxes().first().startsWith(QStringLiteral("error: ")));
        QVERIFY(recorder->boxes().first().contains(blockedPath));
    }

    // Another program (an editor, a virus scanner) has the settings file open while the operator
    // saves. Windows does not let an open file be replaced: the save fails, the report names the
    // file by its Windows path, and the earlier file stays whole with nothing left beside it.
    // Elsewhere the new file takes the old one's place, and the other program still reads the old.
    void saveWhileAnotherProgramHoldsTheFile() {
        auto form = makeForm();
        form->SaveSettings();
        const QByteArray earlier = fileContents(settingsFilePath());
        QVERIFY(!earlier.isEmpty());
        recorder->shown.clear();
        QFile held(settingsFilePath());
        QVERIFY(held.open(QIODevice::ReadOnly));
        form->clockPanel(1)->setName(QStringLiteral("Nowa"));
        // As the menu does it, from the event loop: a failure goes to the failure handler.
        QMetaObject::invokeMethod(control<QAction>(*form, "Zapiszustawienia1"), &QAction::trigger,
                                  Qt::QueuedConnection);
        QTRY_COMPARE(recorder->boxes().size(), 1);
        const QString report = recorder->boxes().first();
#ifdef Q_OS_WIN
        const QString prefix = QStringLiteral("error: Nie można zapisać pliku ");
        QVERIFY2(report.startsWith(prefix + settingsFilePath() + QStringLiteral(": ")), qPrintable(report));
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\[^/]*\\\\z\\.cf$"))
                     .match(settingsFilePath())
                     .hasMatch(),
                 qPrintable(settingsFilePath()));
        QCOMPARE(fileContents(settingsFilePath()), earlier);
        QCOMPARE(QDir(home->config()).entryList(QDir::Files | QDir::Hidden), QStringList{"z.cf"});
#else
        QCOMPARE(report, QStringLiteral("information: Zapisano plik z konfiguracją"));
        QVERIFY(fileContents(settingsFilePath()) != earlier);
#endif
        QCOMPARE(held.readAll(), earlier);
    }
};

CZAS_TEST_MAIN(TstSettingsWindow)
#include "tst_settingswindow.moc"
