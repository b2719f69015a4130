// The event log: one line per event in the day's file, the files within their bound (the oldest
// days go first), a disk that fails told once in the log itself, and the list of this run.
#include "eventlog/eventlog.h"
#include "eventlog/logfiles.h"
#include "support/files.h"
#include "support/temphome.h"

#include <QtTest>

namespace {

const QDate May1(2024, 5, 1);

QString dayFile(const QString& folder, QDate day) {
    return folder + QLatin1Char('/') + LogFiles::fileName(day);
}

// The daily files in `folder` by day ("1 2 5" for May 1, 2 and 5), and their sizes.
QString daysIn(const QString& folder) {
    QStringList days;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (const QDate day = LogFiles::dayOf(name); day.isValid())
            days << QString::number(day.day());
    return days.join(QLatin1Char(' '));
}

// A log whose clock the test sets.
struct ClockedLog {
    explicit ClockedLog(const QString& folder, qint64 bound = EventLog::DefaultMaxTotalBytes)
        : log(folder, bound, [this] { return now; }) {}
    QDateTime now{May1, QTime(14, 3, 12, 345)};
    EventLog log;
};

} // namespace

class TstEventLog : public QObject {
    Q_OBJECT
private slots:
    // Each day's events in a file of that day, appended to as the day goes on, also by a later run.
    void dailyFiles() {
        TempHome home;
        const QString folder = home.state() + QStringLiteral("/czasomir/log");
        {
            LogFiles files(folder, 1000);
            QCOMPARE(files.append(May1, "a\n").what, LogFiles::Outcome::Written);
            QCOMPARE(files.append(May1.addDays(1), "b\n").what, LogFiles::Outcome::Written);
        }
        LogFiles later(folder, 1000);
        QCOMPARE(later.append(May1.addDays(1), "c\n").what, LogFiles::Outcome::Written);
        QCOMPARE(LogFiles::fileName(May1), QStringLiteral("czasomir-2024-05-01.log"));
        QCOMPARE(fileContents(dayFile(folder, May1)), QByteArray("a\n"));
        QCOMPARE(fileContents(dayFile(folder, May1.addDays(1))), QByteArray("b\nc\n"));
        QCOMPARE(later.totalBytes(), 6);
    }

    // The files together stay within the bound: the oldest days go first, the day being written
    // never; other files in the folder are neither counted nor touched.
    void sizeBound_data() {
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<QString>("before"); // day:bytes of the files there
        QTest::addColumn<int>("day");        // of May, the line's
        QTest::addColumn<int>("line");       // bytes
        QTest::addColumn<QString>("after");  // the days left
        QTest::addColumn<bool>("written");
        QTest::newRow("room for all") << qint64(1000) << "1:100 2:100" << 3 << 50 << "1 2 3" << true;
        QTest::newRow("the oldest goes first") << qint64(250) << "1:100 2:100" << 3 << 60 << "2 3" << true;
        QTest::newRow("as many as it takes") << qint64(150) << "1:100 2:100 3:10" << 4 << 60 << "3 4" << true;
        QTest::newRow("exactly the bound") << qint64(260) << "1:100 2:100" << 3 << 60 << "1 2 3" << true;
        QTest::newRow("the day's own file is never removed")
            << qint64(150) << "1:10 3:120" << 3 << 60 << "3" << false;
        QTest::newRow("an older day written: the oldest other goes")
            << qint64(250) << "1:100 2:100 3:100" << 2 << 10 << "2 3" << true;
    }
    void sizeBound() {
        QFETCH(qint64, bound);
        QFETCH(QString, before);
        QFETCH(int, day);
        QFETCH(int, line);
        QFETCH(bool, written);
        TempHome home;
        const QString folder = home.state() + QStringLiteral("/log");
        QDir().mkpath(folder);
        for (const QString& file : before.split(QLatin1Char(' '))) {
            const QStringList parts = file.split(QLatin1Char(':'));
            writeFile(dayFile(folder, QDate(2024, 5, parts[0].toInt())), QByteArray(parts[1].toInt(), 'x'));
        }
        const QByteArray notes(500, 'n');
        writeFile(folder + QStringLiteral("/notatki.txt"), notes);

        LogFiles files(folder, bound);
        const QByteArray bytes = QByteArray(line - 1, 'y') + '\n';
        const LogFiles::Outcome outcome = files.append(QDate(2024, 5, day), bytes);
        QCOMPARE(outcome.what, written ? LogFiles::Outcome::Written : LogFiles::Outcome::NoRoom);
        QTEST(daysIn(folder), "after");
        QVERIFY(files.totalBytes() <= bound);
        QCOMPARE(fileContents(folder + QStringLiteral("/notatki.txt")), notes);
        if (written)
            QVERIFY(fileContents(dayFile(folder, QDate(2024, 5, day))).endsWith(bytes));
        else
            QVERIFY(!fileContents(dayFile(folder, QDate(2024, 5, day))).contains('y'));
    }

    // One line of UTF-8 per event, in its day's file: the date and time to the millisecond, the
    // kind, the text with its line breaks made spaces.
    void oneLinePerEvent() {
        TempHome home;
        const QString folder = home.state() + QStringLiteral("/czasomir/log");
        ClockedLog clocked(folder);
        clocked.log.add(EventKind::Connected, QStringLiteral("Połączono z portem clocksim."));
        clocked.now = clocked.now.addSecs(5);
        clocked.log.add(EventKind::LineLost, QStringLiteral("Utracono połączenie z portem clocksim:\n"
                                                            "druga strona się rozłączyła"));
        clocked.now = QDateTime(May1.addDays(1), QTime(0, 0, 1));
        clocked.log.add(EventKind::AlertRaised,
                        QStringLiteral("Zegar nr 3 „Zegar 3”: brak odpowiedzi (od 3,0 s)"));
        QVERIFY(clocked.log.waitForWrites(10'000));

        QCOMPARE(QString::fromUtf8(fileContents(dayFile(folder, May1))),
                 QStringLiteral("2024-05-01 14:03:12.345\tpołączenie\tPołączono z portem clocksim.\n"
                                "2024-05-01 14:03:17.345\tutrata połączenia\tUtracono połączenie z portem "
                                "clocksim: druga strona się rozłączyła\n"));
        QCOMPARE(QString::fromUtf8(fileContents(dayFile(folder, May1.addDays(1)))),
                 QStringLiteral(
                     "2024-05-02 00:00:01.000\talarm\tZegar nr 3 „Zegar 3”: brak odpowiedzi (od 3,0 s)\n"));
        QCOMPARE(clocked.log.entries().size(), 3);
        QCOMPARE(clocked.log.entries().last().kind, EventKind::AlertRaised);
        QCOMPARE(clocked.log.folder(), folder);
    }

    // A day's file that cannot be written (a folder stands in its place) is told once, as an entry
    // of the log itself; the events go on being listed, and once the file can be written the log
    // says so and the lines go to the file again. Nothing waits meanwhile.
    void failingDiskToldOnce() {
        TempHome home;
        const QString folder = home.state() + QStringLiteral("/czasomir/log");
        QVERIFY(QDir().mkpath(dayFile(folder, May1)));
        ClockedLog clocked(folder);
        QSignalSpy added(&clocked.log, &EventLog::added);
        clocked.log.add(EventKind::Connected, QStringLiteral("jeden"));
        clocked.log.add(EventKind::Disconnected, QStringLiteral("dwa"));
        QVERIFY(clocked.log.waitForWrites(10'000));
        QTRY_COMPARE(clocked.log.entries().size(), 3);
        const LogEntry problem = clocked.log.entries().at(2);
        QCOMPARE(problem.kind, EventKind::LogProblem);
        QVERIFY2(
            problem.text.startsWith(QStringLiteral("Dziennik zdarzeń nie jest zapisywany na dysku. Nie można "
                                                   "zapisać pliku ")),
            qPrintable(problem.text));
        QVERIFY2(problem.text.contains(QStringLiteral("to nie jest zwykły plik, lecz folder")),
                 qPrintable(problem.text));
        clocked.log.add(EventKind::Connected, QStringLiteral("trzy"));
        QVERIFY(clocked.log.waitForWrites(10'000));
        QTest::qWait(50);                          // a second report would be queued by now
        QCOMPARE(clocked.log.entries().size(), 4); // the report's own entry could not be written either

        QVERIFY(QDir(dayFile(folder, May1)).removeRecursively());
        clocked.log.add(EventKind::Connected, QStringLiteral("cztery"));
        QTRY_COMPARE(clocked.log.entries().size(), 6);
        QCOMPARE(clocked.log.entries().last().text,
                 QStringLiteral("Dziennik zdarzeń znów jest zapisywany na dysku."));
        QVERIFY(clocked.log.waitForWrites(10'000));
        const QByteArray written = fileContents(dayFile(folder, May1));
        QVERIFY2(written.contains("\tcztery\n") && written.contains("znów jest zapisywany") &&
                     !written.contains("\tjeden\n"),
                 written.constData());
        QCOMPARE(added.size(), 6);
    }

    // The list keeps the newest entries of the run; the log in force is the program's, else one in
    // memory only.
    void listAndLogInForce() {
        EventLog memory;
        for (int i = 0; i < EventLog::KeptEntries + 5; ++i)
            memory.add(EventKind::Connected, QString::number(i));
        QVERIFY(memory.entries().size() <= EventLog::KeptEntries);
        QCOMPARE(memory.entries().last().text, QString::number(EventLog::KeptEntries + 4));
        QCOMPARE(memory.folder(), QString());
        QVERIFY(memory.waitForWrites(0));

        QVERIFY(&eventLog() != &memory);
        QCOMPARE(eventLog().folder(), QString());
        setEventLog(&memory);
        QCOMPARE(&eventLog(), &memory);
        setEventLog(nullptr);
        QVERIFY(&eventLog() != &memory);
    }
};

QTEST_GUILESS_MAIN(TstEventLog)
#include "tst_eventlog.moc"
