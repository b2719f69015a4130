// The preferences file beside z.cf: a missing file gives the defaults quietly; a damaged or
// unreadable one gives the defaults, one entry in the event log and never a box at start-up; the
// "Preferencje" window saves every option at once, and a save that fails says why and leaves the
// earlier file whole.
#include "console/consolepreferences.h"
#include "console/czasomir.h"
#include "console/preferenceswindow.h"
#include "eventlog/eventlog.h"
#include "shell/preferences.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/files.h"
#include "support/oddfiles.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/unprivileged.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The log entries of one kind, as text.
QStringList entriesOf(const EventLog& log, EventKind kind) {
    // The texts keep the log's order, so first() in the tests is the earliest matching entry.
    QStringList texts;
    for (const LogEntry& entry : log.entries())
        if (entry.kind == kind)
            texts << entry.text;
    return texts;
}

void pressOk(PreferencesWindow& window) {
    // Whether the window then ends Accepted depends on its save succeeding; the tests check
    // result() after this.
    control<QDialogButtonBox>(window, "buttons")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// init builds a fresh home, prompt recorder and event log for every test function and every data
// row, and cleanup drops them, so no file or entry carries over between rows.
class TstPreferences : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;
    // Records boxes instead of showing them; boxes() gives each as its kind, a colon and its text.
    std::unique_ptr<RecordingPrompts> prompts;
    std::unique_ptr<EventLog> log;

    // The form starts on a fake device table holding one port, and its timer is stopped so no tick
    // adds entries or boxes during a check.
    std::unique_ptr<TForm1> makeForm() {
        auto form = std::make_unique<TForm1>(
            FakeDeviceTable::withPort(QStringLiteral("pty"), QStringLiteral("COM1")));
        control<QTimer>(*form, "Timer")->stop();
        return form;
    }

private slots:
    void init() {
        home = std::make_unique<TempHome>();
        prompts = std::make_unique<RecordingPrompts>();
        log = std::make_unique<EventLog>();
        // Installed globally, so the form and Preferences write their entries into this log.
        setEventLog(log.get());
    }
    void cleanup() {
        // Detached before the log is freed, so nothing can write into a destroyed log.
        setEventLog(nullptr);
        log.reset();
        prompts.reset();
        home.reset();
    }

    // No file yet: the defaults, and nothing said anywhere.
    void missingFileIsQuiet() {
        // Nothing has been written to the home, so this reads a missing file.
        const Preferences preferences;
        QCOMPARE(preferences.damage(), QString());
        QCOMPARE(readConsolePreferences(preferences), ConsolePreferences{});
        auto form = makeForm();
        QCOMPARE(form->preferences(), ConsolePreferences{});
        QCOMPARE(log->entries().size(), 0);
        // This one box is the start-up notice about the missing z.cf, which also appears when
        // preferences are read without trouble.
        QCOMPARE(prompts->boxes(), QStringList{"plain: Brak pliku z konfiguracja"});
        // Reading, even with defaults applied, creates no preferences file.
        QVERIFY(!QFileInfo::exists(Preferences::filePath()));
    }

    // Whatever is wrong with the file, start-up goes on with the defaults: one entry in the event
    // log says why, and no box appears (the only one is z.cf's own, which is not there yet).
    void damagedFileGivesDefaults_data() {
        QTest::addColumn<QString>("kind");
        // Each is a fragment, matched with contains against both the damage text and the log
        // entry.
        QTest::addColumn<QString>("why"); // in the log entry
        QTest::newRow("garbage bytes") << "garbage"
                                       << "jest uszkodzony";
        QTest::newRow("text that is not UTF-8") << "latin2"
                                                << "to nie jest tekst UTF-8";
        QTest::newRow("a line that is no entry") << "no entry"
                                                 << "wiersz 3 nie jest wpisem pliku INI";
        // Written without the usable prefix: the unclosed header comes first.
        QTest::newRow("a section without its end") << "open section"
                                                   << "nie jest wpisem pliku INI";
        // MaxFileBytes bytes of padding plus the header lines push the file past the limit.
        QTest::newRow("larger than any the console writes") << "huge"
                                                            << "jest większy niż";
        QTest::newRow("a folder in its place") << "folder"
                                               << "to nie jest zwykły plik, lecz folder";
#ifdef Q_OS_UNIX
        QTest::newRow("a FIFO in its place") << "fifo"
                                             << "to nie jest zwykły plik, lecz kolejka FIFO";
        QTest::newRow("a file the user may not read") << "unreadable file"
                                                      << "brak uprawnień do odczytu";
#endif
    }
    void damagedFileGivesDefaults() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        if (kind == "unreadable file")
            CZAS_RUN_ROW_UNPRIVILEGED(); // root reads what nobody else may
        const QString path = Preferences::filePath();
        // writeFile needs the folder to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Each holds a value the console would take, were the file read.
        const QByteArray usable = "[alerts]\nnoReplySeconds=7\n";
        // Declared at function scope, so whatever it makes stays in place for the whole row.
        OddFiles odd;
        if (kind == "garbage")
            writeFile(path, usable + QByteArray("\x00\x13\xff\xfe\x8f", 5) + "[[[\n");
        else if (kind == "latin2")
            writeFile(path, usable + "[folders]\nfirmware=/home/operator/Oprogramowanie zegar\xf3w\n");
        else if (kind == "no entry")
            writeFile(path, usable + "soundOn\n");
        else if (kind == "open section")
            writeFile(path, "[alerts\nnoReplySeconds=7\n");
        else if (kind == "huge")
            writeFile(path, usable + "[padding]\n" + QByteArray(Preferences::MaxFileBytes, ';'));
        else
            QVERIFY(odd.make(kind, path));

        const Preferences preferences;
        QVERIFY2(preferences.damage().contains(why), qPrintable(preferences.damage()));
        // The damage text names the file in the platform's native separators.
        QVERIFY2(preferences.damage().contains(QDir::toNativeSeparators(path)),
                 qPrintable(preferences.damage()));
        QCOMPARE(readConsolePreferences(preferences), ConsolePreferences{});

        auto form = makeForm();
        QCOMPARE(form->preferences(), ConsolePreferences{});
        // The file held 7, so 3 shows the damaged file was rejected whole, not read in part.
        QCOMPARE(form->alerts().thresholds().noReplySeconds, 3);
        const QStringList damaged = entriesOf(*log, EventKind::PreferencesDamaged);
        QCOMPARE(damaged.size(), 1);
        QVERIFY2(damaged.first().startsWith(QStringLiteral("Nie wczytano preferencji, obowiązują wartości "
                                                           "domyślne. ")),
                 qPrintable(damaged.first()));
        QVERIFY2(damaged.first().contains(why), qPrintable(damaged.first()));
        // Besides the single damage entry, the log holds nothing at all.
        QCOMPARE(log->entries().size(), 1);
        QCOMPARE(prompts->boxes(), QStringList{"plain: Brak pliku z konfiguracja"});
    }

    // A value the window could not have set reads as its default; the others are taken.
    void unusableValuesReadAsDefaults_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read"); // noReply link low clear rtc alertsOn sound reconnect
        // Volts are kept in hundredths and flags as 0 or 1: for example, lowVoltage=10.50 reads as
        // 1050 and enabled=false as 0.
        QTest::newRow("all set")
            << QByteArray("[alerts]\nnoReplySeconds=5\nlinkQualityPercent=40\nlowVoltage=10.50\n"
                          "voltageClear=11.00\nrtcOffsetSeconds=4\nenabled=false\nsound=true\n"
                          "[connection]\nreconnect=true\n")
            << "5 40 1050 1100 4 0 1 1";
        // Empty or non-numeric values, and "maybe" for a flag, each fall back, giving the full
        // default row: 3 s, 50 %, 10.00 V, 10.20 V, 2 s, alerts on, sound and reconnect off.
        QTest::newRow("no numbers") << QByteArray(
                                           "[alerts]\nnoReplySeconds=abc\nlinkQualityPercent=\nsound=maybe\n")
                                    << "3 50 1000 1020 2 1 0 0";
        // Each value lies past its own limit: 0 seconds, 101 %, a negative offset, 100 V.
        QTest::newRow("out of range") << QByteArray("[alerts]\nnoReplySeconds=0\nlinkQualityPercent=101\n"
                                                    "rtcOffsetSeconds=-1\nlowVoltage=100.00\n")
                                      << "3 50 1000 1020 2 1 0 0";
        // Clearing at 10.40 below the 10.50 threshold sends both voltages back to 1000 and 1020,
        // not just one of them.
        QTest::newRow("the alert would end below where it begins")
            << QByteArray("[alerts]\nlowVoltage=10.50\nvoltageClear=10.40\n") << "3 50 1000 1020 2 1 0 0";
    }
    void unusableValuesReadAsDefaults() {
        QFETCH(QByteArray, text);
        const QString path = Preferences::filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, text);
        const Preferences preferences;
        // The text is valid INI, so nothing counts as damage; unusable values are dropped one by
        // one.
        QCOMPARE(preferences.damage(), QString());
        const ConsolePreferences read = readConsolePreferences(preferences);
        // The arguments follow the order named in the "read" column's comment.
        const QString values = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                   .arg(read.alerts.noReplySeconds)
                                   .arg(read.alerts.linkQualityPercent)
                                   .arg(read.alerts.lowVoltage100)
                                   .arg(read.alerts.voltageClear100)
                                   .arg(read.alerts.rtcOffsetSeconds)
                                   .arg(int(read.alertsOn))
                                   .arg(int(read.alertSound))
                                   .arg(int(read.reconnect));
        QTEST(values, "read");
    }

    // The firmware campaign's supply threshold: kept as volts with a point, read back; anything
    // the panel could not have set reads as 10,50 V.
    void firmwareThreshold_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("volts100");
        // A file without a firmware section reads as 1050.
        QTest::newRow("none") << QByteArray("[alerts]\nsound=true\n") << 1050;
        QTest::newRow("11.20") << QByteArray("[firmware]\nminVoltage=11.20\n") << 1120;
        QTest::newRow("no number") << QByteArray("[firmware]\nminVoltage=abc\n") << 1050;
        QTest::newRow("out of range") << QByteArray("[firmware]\nminVoltage=100.00\n") << 1050;
    }
    void firmwareThreshold() {
        QFETCH(QByteArray, text);
        QFETCH(int, volts100);
        const QString path = Preferences::filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, text);
        // Each Preferences() built here reads the file again, so every check sees what is on disk.
        QCOMPARE(readFirmwareMinVolts(Preferences()), quint32(volts100));
        // 987 hundredths is written as "9.87", with a point, as checked below.
        Preferences().saveValues(firmwareMinVoltsValues(987));
        QCOMPARE(readFirmwareMinVolts(Preferences()), quint32(987));
        QCOMPARE(Preferences().value(QStringLiteral("firmware/minVoltage")).toString(),
                 QStringLiteral("9.87"));
    }

    // OK saves every option of the window; the file keeps what others remembered in it, the window
    // opened again shows what was saved, and the main window puts it in force.
    void windowSavesAndShows() {
        // Set before the window opens, to show that the window's save keeps keys it does not own.
        Preferences().setValue(QStringLiteral("folders/firmware"), home->path());
        auto form = makeForm();
        {
            // The window lives in this block and is destroyed before the saved file is checked.
            const std::unique_ptr<PreferencesWindow> window = form->preferencesWindow();
            QCOMPARE(window->windowTitle(), QStringLiteral("Preferencje"));
            QVERIFY(!control<QCheckBox>(*window, "reconnectBox")->isChecked());
            QCOMPARE(control<QCheckBox>(*window, "reconnectBox")->text(),
                     QStringLiteral("Łącz ponownie po utracie połączenia"));
            QVERIFY(!control<QCheckBox>(*window, "alertSoundBox")->isChecked());
            // The panel shows volts with a decimal comma and a " V" suffix, while the file keeps a
            // point.
            QCOMPARE(control<QDoubleSpinBox>(*window, "lowVoltage")->text(), QStringLiteral("10,00 V"));
            control<QCheckBox>(*window, "reconnectBox")->setChecked(true);
            control<QSpinBox>(*window, "noReplySeconds")->setValue(5);
            control<QSpinBox>(*window, "linkQualityPercent")->setValue(30);
            // 11.5 V and, on the next line, 11.8 V become 1150 and 1180 in hundredths.
            control<QDoubleSpinBox>(*window, "lowVoltage")->setValue(11.5);
            control<QDoubleSpinBox>(*window, "voltageClear")->setValue(11.8);
            control<QSpinBox>(*window, "rtcOffsetSeconds")->setValue(10);
            control<QCheckBox>(*window, "alertSoundBox")->setChecked(true);
            pressOk(*window);
            // Accepted only because the save succeeded; the failing test below checks the
            // opposite.
            QCOMPARE(window->result(), int(QDialog::Accepted));
            // The window only saves: the form puts the choice in force only through
            // applyPreferences.
            form->applyPreferences(window->chosen());
        }
        // Every boolean here is true, so this check does not depend on which flag each position
        // fills.
        const ConsolePreferences saved{true, true, {5, 30, 1150, 1180, 10}, true};
        QCOMPARE(readConsolePreferences(Preferences()), saved);
        QCOMPARE(form->preferences(), saved);
        QCOMPARE(form->alerts().thresholds(), saved.alerts);
        QCOMPARE(Preferences().value(QStringLiteral("folders/firmware")).toString(), home->path());
        // The flag is stored as the text "true".
        QCOMPARE(Preferences().value(QString::fromLatin1(preferenceKeys::Reconnect)).toString(),
                 QStringLiteral("true"));
        const QStringList entries = entriesOf(*log, EventKind::PreferencesSaved);
        // A successful save logs exactly one PreferencesSaved entry.
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().startsWith(QStringLiteral("Zapisano preferencje w pliku ")));

        const std::unique_ptr<PreferencesWindow> again = form->preferencesWindow();
        QCOMPARE(again->chosen(), saved);
        QCOMPARE(control<QDoubleSpinBox>(*again, "voltageClear")->text(), QStringLiteral("11,80 V"));
        // The alert cannot end below where it begins.
        control<QDoubleSpinBox>(*again, "lowVoltage")->setValue(12.0);
        // Raising the threshold pushes voltageClear above it rather than leaving it at 11.80 V.
        QVERIFY(control<QDoubleSpinBox>(*again, "voltageClear")->value() > 12.0);
    }

    // A save that fails says why, in a box over the window, which stays open; the earlier file is
    // whole, and nothing changes in the console.
    void failedSaveKeepsTheEarlierFile_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("why");
        QTest::newRow("a read-only file") << "file"
                                          << "plik jest tylko do odczytu";
#ifdef Q_OS_UNIX
        // Only on Unix, where folder permissions can forbid writing.
        QTest::newRow("a folder the user may not write in") << "folder"
                                                            << "brak uprawnień do zapisu w tym miejscu";
#endif
    }
    void failedSaveKeepsTheEarlierFile() {
        QFETCH(QString, blocked);
        QFETCH(QString, why);
#ifdef Q_OS_UNIX
        CZAS_RUN_ROW_UNPRIVILEGED(); // root writes where nobody else may
#endif
        const QString path = Preferences::filePath();
        const QString folder = QFileInfo(path).absolutePath();
        // Saved before the form exists, so the form starts with 9 seconds, as the end of the test
        // checks.
        Preferences().saveValues({{QString::fromLatin1(preferenceKeys::NoReplySeconds), 9}});
        const QByteArray earlier = fileContents(path);
        QVERIFY(earlier.contains("noReplySeconds=9"));
        auto form = makeForm();
        // Drops the start-up box, so the failure box is the only one counted.
        prompts->shown.clear();
        log->add(EventKind::Connected, QStringLiteral("przed"));
        // The folder row leaves read and search rights, so the file stays readable but nothing can
        // be created or replaced beside it.
        if (blocked == "file")
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto unblock = [&] {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        // Also restores the rights if a check returns early, so the home is not left unwritable
        // for cleanup.
        auto unblockAtEnd = qScopeGuard(unblock);

        const std::unique_ptr<PreferencesWindow> window = form->preferencesWindow();
        control<QSpinBox>(*window, "noReplySeconds")->setValue(4);
        pressOk(*window);
        // Not Accepted: the failed save keeps the window open.
        QVERIFY(window->result() != QDialog::Accepted);
        QCOMPARE(prompts->boxes().size(), 1);
        // The box's text starts with the "error: " prefix that the recorder adds.
        const QString expected =
            QStringLiteral("error: Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), why);
        QVERIFY2(prompts->boxes().first().startsWith(expected), qPrintable(prompts->boxes().first()));
        unblock();
        QCOMPARE(fileContents(path), earlier);
        // Hidden files included: the failed save leaves no extra file beside the preferences file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        // The attempted 4 seconds never reached the form, which keeps 9.
        QCOMPARE(form->alerts().thresholds().noReplySeconds, 9);
        const QStringList entries = entriesOf(*log, EventKind::PreferencesSaved);
        // A failed save is also logged under PreferencesSaved, with a text that says it was not
        // saved.
        QCOMPARE(entries.size(), 1);
        QVERIFY2(
            entries.first().startsWith(QStringLiteral("Nie zapisano preferencji. Nie można zapisać pliku")),
            qPrintable(entries.first()));
    }

    // Qt's INI format in memory: what is written reads back the same, odd strings included.
    void iniRoundTrip() {
        // Backslashes, quotes, INI punctuation, leading and trailing spaces, a tab, Polish letters
        // and a key with no section must all survive the round trip.
        const QVariantMap values{
            {QStringLiteral("folders/firmware"),
             QStringLiteral("C:\\Oprogramowanie zegarów, wersja 2\\\"nowe\"")},
            {QStringLiteral("folders/busLog"), QStringLiteral("  /home/op/a=b;c#d [e]  ")},
            {QStringLiteral("alerts/noReplySeconds"), QStringLiteral("3")},
            {QStringLiteral("top"), QStringLiteral("ŁĄCZ\tponownie")},
        };
        QString why;
        // Returns no value on failure and puts the reason in why.
        const auto text = iniText(values, &why);
        QVERIFY2(text, qPrintable(why));
        const auto read = parseIniText(*text, &why);
        QVERIFY2(read, qPrintable(why));
        QCOMPARE(*read, values);
        // An empty map gives an empty byte array that is present, not a missing result.
        QCOMPARE(iniText({}), std::optional<QByteArray>(QByteArray()));
    }
};

CZAS_TEST_MAIN(TstPreferences)
#include "tst_preferences.moc"
