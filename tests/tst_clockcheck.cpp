#include "bus/clocks.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "console/clockcheck.h"
#include "console/clockcheckwindow.h"
#include "link/clockbus.h"
#include "link/serialport.h"
#include "link/timing.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/temphome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {
constexpr qint64 Ms = 1'000'000;

// Clocks 1, 2 and 4 active, 3 not; each named "Zegar n".
PerClock<ClockCheck::Clock> threeActive() {
    PerClock<ClockCheck::Clock> clocks;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        clocks[clock] = {clock != 3, QStringLiteral("Zegar %1").arg(clock)};
    return clocks;
}

// The clocks with a check poll asked for: "3".
QString checkPollsAsked(const ConsoleState& state) {
    QString clocks;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (state.CheckPollRequest[clock])
            clocks += QString::number(clock);
    return clocks;
}

// A clock's status reply showing mm:ss (or, in real-time-clock mode, hh:mm) with a raw voltage.
bus::StatusReply reply(int clock, int minutes, int seconds, quint16 rawVoltage) {
    return bus::encodeStatus({clock, false, false, minutes, seconds, rawVoltage});
}

// Raw voltages that clocks 1 and 2..4 report as 12,00 V, 9,50 V and 11,42 V.
constexpr quint16 Raw1At12V = 806;
constexpr quint16 RawAt9V50 = 670;
constexpr quint16 RawAt11V42 = 806;
} // namespace

class TstClockCheck : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // A real-time clock shows hours and minutes only: its time lies somewhere in the shown minute,
    // and it is judged against the PC's at that resolution, with RtcToleranceSeconds to spare.
    void rtcOffset_data() {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QTime>("pc");
        QTest::addColumn<int>("offset"); // -1000: no time of day
        QTest::newRow("the PC's minute") << 14 << 7 << QTime(14, 7, 35) << 0;
        QTest::newRow("the minute before, the PC 1,5 s into the next")
            << 14 << 7 << QTime(14, 8, 1, 500) << 0;
        QTest::newRow("the minute before, the PC 3 s into the next") << 14 << 7 << QTime(14, 8, 3) << -3;
        QTest::newRow("the next minute, 1,5 s ahead") << 14 << 8 << QTime(14, 7, 58, 500) << 0;
        QTest::newRow("the next minute, 25 s ahead") << 14 << 8 << QTime(14, 7, 35) << 25;
        QTest::newRow("minutes behind") << 14 << 4 << QTime(14, 7, 35) << -155;
        QTest::newRow("an hour ahead") << 15 << 7 << QTime(14, 7, 0) << 3600;
        QTest::newRow("before midnight, the PC after it") << 23 << 59 << QTime(0, 0, 30) << -30;
        QTest::newRow("after midnight, the PC before it") << 0 << 0 << QTime(23, 59, 59, 500) << 0;
        QTest::newRow("after midnight, the PC a minute before it") << 0 << 1 << QTime(23, 59, 50) << 70;
        QTest::newRow("hours past 23") << 24 << 0 << QTime(0, 0, 0) << -1000;
        QTest::newRow("minutes past 59") << 12 << 60 << QTime(13, 0, 0) << -1000;
    }
    void rtcOffset() {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QTime, pc);
        QFETCH(int, offset);
        const auto got = rtcLeastOffsetSeconds(hours, minutes, pc);
        QCOMPARE(got.value_or(-1000), offset);
    }

    // One check, fed the bus's events as they come: active clocks polled by the rotation, the
    // inactive one by its check poll; replies timed from the writing start of the frame they
    // answer; a late reply counted but not timed; a clock that never answers; a real-time clock.
    void gathersEachClock() {
        ConsoleState state;
        state.CheckPollRequest[2] = 1; // left from nowhere: a check asks afresh
        qint64 t = 1000 * Ms;
        ClockCheck check(state, threeActive(), t, [] { return QTime(14, 7, 35); });
        QCOMPARE(checkPollsAsked(state), QStringLiteral("3"));

        // A reply to a frame from before the check is no answer of the check's.
        check.frameAccepted(reply(1, 0, 0, Raw1At12V).addressByte, reply(1, 0, 0, Raw1At12V).payload, t);

        const auto exchange = [&](quint8 address, std::optional<bus::StatusReply> answer, qint64 after) {
            t += 100 * Ms;
            check.frameWritten(address, t);
            if (answer)
                check.frameAccepted(answer->addressByte, answer->payload, t + after);
        };
        exchange(0x03, reply(3, 2, 0, RawAt9V50), 6 * Ms);     // the check poll
        QCOMPARE(checkPollsAsked(state), QStringLiteral("3")); // planTick takes it, not the check
        state.CheckPollRequest[3] = 0;
        exchange(0x01, reply(1, 4, 59, Raw1At12V), 9 * Ms);
        exchange(0x02, std::nullopt, 0);
        exchange(0x44, reply(4, 14, 7, RawAt11V42), 20 * Ms);
        exchange(0xFF, std::nullopt, 0); // the time broadcast
        exchange(0x01, std::nullopt, 0);
        exchange(0x02, reply(1, 4, 58, Raw1At12V), 3 * Ms); // clock 1 answers late
        exchange(0x44, reply(4, 14, 7, RawAt11V42), 6 * Ms);
        exchange(0x01, reply(1, 4, 57, Raw1At12V), 5 * Ms);
        exchange(0x00, std::nullopt, 0); // a command to all clocks
        exchange(0x02, std::nullopt, 0);
        QVERIFY(!check.isComplete(t + 500 * Ms));
        exchange(0x44, reply(4, 14, 7, RawAt11V42), 8 * Ms); // the last poll the check waits for
        // Nothing follows it: its reply's time is up after CheckLastReplyWaitMs.
        QVERIFY(!check.isComplete(t + (CheckLastReplyWaitMs - 1) * Ms));
        QVERIFY(check.isComplete(t + CheckLastReplyWaitMs * Ms));
        QVERIFY(!check.isTooLong(t + CheckLastReplyWaitMs * Ms));
        // The rotation goes on until the window ends the check: a frame that follows completes it
        // at once, and neither it nor its reply is the check's.
        exchange(0x02, reply(2, 0, 1, RawAt11V42), 5 * Ms);
        QVERIFY(check.isComplete(t));

        QCOMPARE(clockCheckRow(check.results()[1]), (QStringList{"1", "Zegar 1", "tak", "odpowiada", "3 z 3",
                                                                 "12,00 V", "5,0 ms", "tryb stopera"}));
        QCOMPARE(clockCheckRow(check.results()[2]),
                 (QStringList{"2", "Zegar 2", "tak", "nie odpowiada", "0 z 3", "—", "—", "—"}));
        QCOMPARE(clockCheckRow(check.results()[3]),
                 (QStringList{"3", "Zegar 3", "nie", "odpowiada, ale nie jest aktywny", "1 z 1",
                              "9,50 V (za niskie)", "6,0 ms", "tryb stopera"}));
        QCOMPARE(clockCheckRow(check.results()[4]),
                 (QStringList{"4", "Zegar 4", "tak", "odpowiada", "3 z 3", "11,42 V", "8,0 ms",
                              "14:07 (PC 14:07:35): zgodny co do minuty"}));
        QCOMPARE(check.results()[1].replyNanos, (QList<qint64>{9 * Ms, 5 * Ms}));

        state.CheckPollRequest[3] = 1;
        check.end();
        QCOMPARE(checkPollsAsked(state), QString());
    }

    // A check that has not had all its polls is not complete, however long it waits; it is too
    // long after CheckLongestMs. An ended check leaves no check poll behind, also when destroyed.
    void incompleteCheck() {
        ConsoleState state;
        PerClock<ClockCheck::Clock> clocks;
        clocks[1].active = true;
        {
            ClockCheck check(state, clocks, 0);
            QCOMPARE(checkPollsAsked(state), QStringLiteral("234"));
            check.frameWritten(0x01, 1 * Ms);
            check.frameWritten(0x01, 101 * Ms);
            QVERIFY(!check.isComplete(5000 * Ms));
            QVERIFY(!check.isTooLong((CheckLongestMs - 1) * Ms));
            QVERIFY(check.isTooLong(CheckLongestMs * Ms));
            QCOMPARE(clockCheckRow(check.results()[1]).mid(3, 2), (QStringList{"nie odpowiada", "0 z 2"}));
            QCOMPARE(clockCheckRow(check.results()[2]).mid(3, 2), (QStringList{"nie odpytany", "—"}));
        }
        QCOMPARE(checkPollsAsked(state), QString());
    }

    // The state a clock's row gives, from what it was sent and what it answered.
    void stateOfAClock_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("replies");
        QTest::addColumn<QString>("state");
        QTest::newRow("answers every poll") << true << 3 << 3 << "odpowiada";
        QTest::newRow("answers some") << true << 3 << 1 << "odpowiada, ale nie za każdym razem";
        QTest::newRow("answers none") << true << 3 << 0 << "nie odpowiada";
        QTest::newRow("not polled") << true << 0 << 0 << "nie odpytany";
        QTest::newRow("inactive, answers") << false << 1 << 1 << "odpowiada, ale nie jest aktywny";
        QTest::newRow("inactive, silent") << false << 1 << 0 << "nie odpowiada";
    }
    void stateOfAClock() {
        QFETCH(bool, active);
        QFETCH(int, polls);
        QFETCH(int, replies);
        ClockCheckResult result;
        result.clock = 2;
        result.active = active;
        result.polls = polls;
        result.replies = replies;
        QTEST(clockCheckRow(result).at(StateColumn), "state");
    }

    // The real-time-clock cell: the shown time, the PC's, and how far apart they are at least.
    void rtcCell_data() {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QTime>("pc");
        QTest::addColumn<QString>("cell");
        QTest::newRow("agrees") << 9 << 5 << QTime(9, 5, 0) << "09:05 (PC 09:05:00): zgodny co do minuty";
        QTest::newRow("behind") << 9 << 2 << QTime(9, 5, 10)
                                << "09:02 (PC 09:05:10): spóźnia się o co najmniej 2 min 10 s";
        QTest::newRow("ahead") << 10 << 6 << QTime(9, 5, 0)
                               << "10:06 (PC 09:05:00): śpieszy się o co najmniej 1 h 1 min";
        QTest::newRow("no time") << 31 << 0 << QTime(9, 5, 0) << "31:00 (PC 09:05:00): to nie jest godzina";
    }
    void rtcCell() {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QTime, pc);
        ClockCheckResult result;
        result.clock = 1;
        result.active = true;
        result.polls = result.replies = 1;
        result.status = bus::decodeStatus(reply(1, hours, minutes, Raw1At12V).addressByte,
                                          reply(1, hours, minutes, Raw1At12V).payload);
        result.rtc = ClockCheckResult::RtcReading{hours, minutes, pc};
        QTEST(clockCheckRow(result).at(RtcColumn), "cell");
    }

    // The report as text: the heading, what the check did and how the time was judged, then one
    // tab-separated line per clock under the columns.
    void reportText() {
        PerClock<ClockCheckResult> results;
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            results[clock].clock = clock;
            results[clock].name = QStringLiteral("Zegar %1").arg(clock);
            results[clock].active = true;
            results[clock].polls = 3;
        }
        const QString heading =
            clockCheckHeading(QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7)), CheckEnd::Complete);
        QCOMPARE(heading, QStringLiteral("Sprawdzenie zegarów, 14.03.2026 09:05:07\n"
                                         "Każdy aktywny zegar odpytany 3 razy, każdy nieaktywny raz.\n"
                                         "Zegar w trybie RTC pokazuje tylko godziny i minuty, więc jego czas "
                                         "porównano z czasem PC co do minuty."));
        const QStringList lines = clockCheckText(heading, results).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3 + 1 + 1 + bus::ClockCount + 1);
        QCOMPARE(lines.mid(0, 3), heading.split(QLatin1Char('\n')));
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], clockCheckColumns().join(QLatin1Char('\t')));
        QCOMPARE(lines[5], QStringLiteral("1\tZegar 1\ttak\tnie odpowiada\t0 z 3\t—\t—\t—"));
        QCOMPARE(lines.last(), QString());
        QVERIFY(clockCheckHeading({}, CheckEnd::Disconnected).contains(QStringLiteral("przerwane")));
        QVERIFY(clockCheckHeading({}, CheckEnd::TooLong).contains(QStringLiteral("niepełne")));
    }

    // The window without a line: opening a check asks for the inactive clocks' polls; a console
    // that is not connected ends it at once, as interrupted, with a report "Kopiuj" copies; closing
    // the window during a check ends it and leaves no check poll behind.
    void windowStartsEndsAndCopies() {
        SerialPort port;
        ConsoleState state;
        ClockBus bus(port, state, {});
        bool connected = true;
        ClockCheckWindow window(ClockCheckWindow::Console{bus, state, threeActive, [&] { return connected; }},
                                nullptr);
        QCOMPARE(window.windowTitle(), QStringLiteral("Sprawdzenie zegarów"));
        QCOMPARE(control<QPushButton>(window, "copyButton")->text(), QStringLiteral("Kopiuj"));
        auto* table = control<QTableWidget>(window, "reportTable");
        QCOMPARE(table->rowCount(), bus::ClockCount);
        QCOMPARE(table->columnCount(), int(clockCheckColumns().size()));
        QCOMPARE(table->horizontalHeaderItem(StateColumn)->text(), QStringLiteral("Stan"));

        window.show();
        window.start();
        QVERIFY(window.isRunning());
        QCOMPARE(checkPollsAsked(state), QStringLiteral("3"));
        QVERIFY(!control<QPushButton>(window, "copyButton")->isEnabled());
        QVERIFY(!control<QPushButton>(window, "againButton")->isEnabled());
        QCOMPARE(table->item(1, StateColumn)->text(), QStringLiteral("nie odpytany"));
        window.close();
        QVERIFY(!window.isRunning());
        QCOMPARE(checkPollsAsked(state), QString());

        QSignalSpy ended(&window, &ClockCheckWindow::checkEnded);
        window.show();
        window.start();
        connected = false;
        QVERIFY(ended.wait(5000));
        QVERIFY(!window.isRunning());
        QCOMPARE(checkPollsAsked(state), QString());
        QVERIFY(control<QLabel>(window, "headingLabel")->text().contains(QStringLiteral("przerwane")));
        QVERIFY(control<QPushButton>(window, "copyButton")->isEnabled());
        control<QPushButton>(window, "copyButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), window.reportText());
        QVERIFY(window.reportText().startsWith(QStringLiteral("Sprawdzenie zegarów, ")));
        QCOMPARE(window.reportText().count(QLatin1Char('\n')), 3 + 1 + 1 + bus::ClockCount);
    }
};

CZAS_TEST_MAIN(TstClockCheck)
#include "tst_clockcheck.moc"
