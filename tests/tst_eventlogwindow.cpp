// What the console records in its event log and how the operator sees it: connecting,
// disconnecting, a lost line and why, the settings saved or not; the menu bar's "Zdarzenia", which
// opens the "Zdarzenia" window (newest at the bottom, "Zapisz…" for support); "Preferencje" in
// "Opcje".
#include "console/czasomir.h"
#include "console/eventlogwindow.h"
#include "eventlog/eventlog.h"
#include "settings/fileaccess.h"
#include "shell/preferences.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/lostline.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QStringList kindsOf(const EventLog& log) {
    QStringList kinds;
    for (const LogEntry& entry : log.entries())
        kinds << eventKindWord(entry.kind);
    return kinds;
}

} // namespace

class TstEventLogWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<EventLog> log;

private slots:
    void init() {
        log = std::make_unique<EventLog>();
        setEventLog(log.get());
    }
    void cleanup() {
        setEventLog(nullptr);
        log.reset();
    }

    // START, STOP, a lost line with the console's own words for it: each an entry, in order.
    void connectionsAreRecorded() {
        ConnectedConsole console;
        QCOMPARE(kindsOf(*log), QStringList{"połączenie"});
        QCOMPARE(log->entries().first().text, QStringLiteral("Połączono z portem testport."));
        control<QPushButton>(console.form, "Button2")->click();
        QCOMPARE(log->entries().last().text, QStringLiteral("Rozłączono z portem testport."));
        // STOP again, or "COM?", while disconnected: nothing more.
        control<QPushButton>(console.form, "Button2")->click();
        QCOMPARE(kindsOf(*log), (QStringList{"połączenie", "rozłączenie"}));

        control<QPushButton>(console.form, "Button_polacz")->click();
        console.line->hangUp();
        const QString fault = lostLineFault(console.form, console.prompts, 5000, 300);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(kindsOf(*log), (QStringList{"połączenie", "rozłączenie", "połączenie", "utrata połączenia",
                                             "rozłączenie"}));
        // The lost line's entry is the box's text, on one line.
        QString box = console.prompts.boxes().first().mid(QStringLiteral("error: ").size());
        QCOMPARE(log->entries().at(3).text, box.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    // "Zapisz ustawienia": saved, or not and why.
    void settingsSavesAreRecorded() {
        ConnectedConsole console;
        console.form.SaveSettings();
        QCOMPARE(log->entries().last().kind, EventKind::SettingsSaved);
        QCOMPARE(log->entries().last().text, QStringLiteral("Zapisano ustawienia w pliku %1.")
                                                 .arg(QDir::toNativeSeparators(settingsFilePath())));
        QFile::remove(settingsFilePath());
        QVERIFY(QDir().mkpath(settingsFilePath()));
        QVERIFY_THROWS_EXCEPTION(FileError, console.form.SaveSettings());
        QCOMPARE(log->entries().last().kind, EventKind::SettingsSaved);
        QVERIFY2(log->entries().last().text.startsWith(
                     QStringLiteral("Nie zapisano ustawień. Nie można zapisać pliku")),
                 qPrintable(log->entries().last().text));
    }

    // The menu bar's last item opens the window, modeless, beside the main window: the list of
    // this run, newest at the bottom, following the log as it goes. "Preferencje" is in "Opcje",
    // which is enabled only while connected.
    void windowShowsTheLog() {
        log->add(EventKind::PreferencesDamaged, QStringLiteral("Nie wczytano preferencji."));
        ConnectedConsole console;
        QCOMPARE(menuBarItems(console.form), (QStringList{"Opcje1", "Pomoc2", "busMonitorAction", "eventLogAction"}));
        QAction* preferences = control<QAction>(console.form, "preferencesAction");
        QCOMPARE(preferences->text(), QStringLiteral("Preferencje"));
        QCOMPARE(control<QMenu>(console.form, "Opcje1")->actions().last(), preferences);
        QVERIFY(control<QMenu>(console.form, "Opcje1")->menuAction()->isEnabled());

        control<QAction>(console.form, "eventLogAction")->trigger();
        EventLogWindow* window = console.form.eventLogWindow();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zdarzenia"));
        auto* list = control<QPlainTextEdit>(*window, "eventList");
        QVERIFY(list->isReadOnly());
        QStringList lines = list->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("\tpreferencje uszkodzone\tNie wczytano preferencji.")));
        QVERIFY(lines[1].endsWith(QStringLiteral("\tpołączenie\tPołączono z portem testport.")));
        QVERIFY(QDateTime::fromString(lines[1].section(QLatin1Char('\t'), 0, 0),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                    .isValid());

        control<QPushButton>(console.form, "Button2")->click();
        lines = list->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QStringLiteral("\trozłączenie\tRozłączono z portem testport.")));
        QVERIFY(!control<QMenu>(console.form, "Opcje1")->menuAction()->isEnabled());
        QCOMPARE(control<QLabel>(*window, "folderLabel")->text(),
                 QStringLiteral("Dziennik nie jest zapisywany na dysku."));
    }

    // With every alert of the four clocks raised, the menu bar's item says so on the same line as
    // the others: the window keeps its size.
    void countFitsTheMenuBar() {
        ConnectedConsole console;
        console.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console.form));
        const QSize size = console.form.size();
        QAction* item = control<QAction>(console.form, "eventLogAction");
        item->setText(QStringLiteral("Zdarzenia (%1)").arg(bus::ClockCount * AlertKindCount));
        QCoreApplication::processEvents();
        QMenuBar* bar = console.form.menuBar();
        QCOMPARE(bar->actionGeometry(item).top(), bar->actionGeometry(bar->actions().first()).top());
        QCOMPARE(bar->heightForWidth(console.form.width()), bar->sizeHint().height());
        QCOMPARE(console.form.size(), size);
    }

    // "Zapisz…" exports the list as UTF-8 text, .txt added to a name typed without an extension,
    // starting in the folder last chosen for it; a file that cannot be written is said why by the
    // failure handler.
    void exportForSupport() {
        TempHome home;
        RecordingPrompts prompts;
        log->add(EventKind::AlertRaised,
                 QStringLiteral("Zegar nr 2 „Hala”: niskie napięcie zasilania (napięcie 9,50 V)"));
        EventLogWindow window(*log);
        const QString folder = home.path() + QStringLiteral("/Wsparcie");
        QDir().mkpath(folder);
        prompts.nextFile = folder + QStringLiteral("/zdarzenia.txt");
        control<QPushButton>(window, "saveButton")->click();
        QCOMPARE(control<QPushButton>(window, "saveButton")->text(), QStringLiteral("Zapisz…"));
        QCOMPARE(prompts.lastSuffix, QStringLiteral("txt"));
        QCOMPARE(prompts.lastFilter, QStringLiteral("Tekst (*.txt)"));
        const QString text = QString::fromUtf8(fileContents(prompts.nextFile));
        QCOMPARE(text, QStringLiteral("Czasomir v2.7: zdarzenia od uruchomienia\n") +
                           logLine(log->entries().first()) + QLatin1Char('\n'));
        QCOMPARE(Preferences().value(QStringLiteral("folders/eventLog")).toString(), folder);
        control<QPushButton>(window, "saveButton")->click();
        QCOMPARE(prompts.lastFolder, folder);

        prompts.nextFile = folder; // a folder: cannot be written as a file
        QVERIFY_THROWS_EXCEPTION(FileError, window.saveClick());
    }
};

CZAS_TEST_MAIN(TstEventLogWindow)
#include "tst_eventlogwindow.moc"
