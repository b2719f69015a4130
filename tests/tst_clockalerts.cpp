// The alerts as the judge decides them, step by step, on plain values and a clock of the test's
// own: each raised once when its condition begins, cleared once when it ends, with a margin
// between the two.
#include "bus/bcd.h"
#include "link/clockalerts.h"

#include <QtTest>

namespace {

constexpr int Clock = 2;

bus::ClockStatus reply(int clock, quint32 volts100, quint8 minutesByte = 0x12, quint8 secondsByte = 0x34,
                       bool minus = false) {
    bus::ClockStatus status;
    status.clock = clock;
    status.volts100 = volts100;
    status.voltageText = bus::voltageText(volts100);
    status.minutesByte = minutesByte;
    status.secondsByte = secondsByte;
    status.minus = minus;
    status.timeText = bus::nibbleDigits(minutesByte) + QLatin1Char(':') + bus::nibbleDigits(secondsByte);
    return status;
}

// The judge over clock 2, driven by steps, with the time in the test's hands:
//   "tN"  N ms pass, then a tick of the polling console (clock 2 active)
//   "s"   a frame to clock 2, "S" one to its real-time clock
//   "r"   a reply from clock 2 at 12,00 V; "vX.YY" one at X,YY V; "cHHMM" one showing HH:MM
//   "p"   a tick while polling is paused; "i" a tick with clock 2 not active; "x" the console disconnects
// What each step changed: "+" and "-" with the alert's kind (N, L, V, R), "." for nothing.
class Judge {
public:
    explicit Judge(AlertThresholds thresholds = {})
        : alerts(thresholds, AlertClock{[this] { return nowMs; }, [this] { return pcTime; }}) {
        active[Clock] = true;
        alerts.tick(true, active);
    }

    QString run(const QString& steps) {
        QStringList out;
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out << describe(apply(step));
        return out.join(QLatin1Char(' '));
    }

    AlertChanges apply(const QString& step) {
        const QChar what = step.at(0);
        const QString rest = step.mid(1);
        if (what == QLatin1Char('t')) {
            nowMs += rest.toLongLong();
            pcTime = pcTime.addMSecs(rest.toInt());
            return alerts.tick(true, active);
        }
        if (what == QLatin1Char('s') || what == QLatin1Char('S'))
            return alerts.frameSent(Clock, what == QLatin1Char('S'));
        if (what == QLatin1Char('r'))
            return alerts.replyAccepted(reply(Clock, 1200));
        if (what == QLatin1Char('v'))
            return alerts.replyAccepted(reply(Clock, quint32(qRound(rest.toDouble() * 100))));
        if (what == QLatin1Char('c'))
            return alerts.replyAccepted(reply(Clock, 1200, quint8(rest.left(2).toUInt(nullptr, 16)),
                                              quint8(rest.mid(2).toUInt(nullptr, 16))));
        if (what == QLatin1Char('p'))
            return alerts.tick(false, active);
        if (what == QLatin1Char('i')) {
            PerClock<bool> none{};
            return alerts.tick(true, none);
        }
        if (what == QLatin1Char('x'))
            return alerts.clearAll(AlertChange::Disconnected);
        qFatal("unknown step %s", qPrintable(step));
    }

    static QString describe(const AlertChanges& changes) {
        if (changes.isEmpty())
            return QStringLiteral(".");
        QString text;
        for (const AlertChange& change : changes) {
            if (change.clock != Clock)
                qFatal("an alert for clock %d", change.clock);
            text += QLatin1Char(change.raised() ? '+' : '-');
            text += QLatin1Char("NLVR"[static_cast<int>(change.kind)]);
        }
        return text;
    }

    qint64 nowMs = 1'000'000;
    QTime pcTime{12, 34, 30};
    PerClock<bool> active{};
    ClockAlerts alerts;
};

// `count` times `step`, joined by spaces.
QString times(int count, const QString& step) {
    return QStringList(count, step).join(QLatin1Char(' '));
}

} // namespace

class TstClockAlerts : public QObject {
    Q_OBJECT
private slots:
    // Raised at 10,00 V or less, cleared only above 10,20 V: a supply that hovers at the edge
    // raises once.
    void voltageHysteresis_data() {
        QTest::addColumn<QString>("volts");
        QTest::addColumn<QString>("changes");
        QTest::newRow("12 V, then exactly the limit") << "12.00 10.00"
                                                      << ". +V";
        QTest::newRow("just above the limit") << "10.01 10.20 10.01"
                                              << ". . .";
        QTest::newRow("back between the two: still raised") << "9.50 10.20 10.01 10.15"
                                                            << "+V . . .";
        QTest::newRow("above the clearing level: cleared once") << "9.50 10.21 10.50"
                                                                << "+V -V .";
        QTest::newRow("flapping at the limit raises once") << "10.00 10.01 10.00 10.01 10.00 10.20"
                                                           << "+V . . . . .";
        QTest::newRow("raised again after it ended") << "9.00 11.00 9.99"
                                                     << "+V -V +V";
    }
    void voltageHysteresis() {
        QFETCH(QString, volts);
        Judge judge;
        QStringList steps;
        for (const QString& v : volts.split(QLatin1Char(' ')))
            steps << QStringLiteral("s v") + v;
        QStringList changes = judge.run(steps.join(QLatin1Char(' '))).split(QLatin1Char(' '));
        // Only the replies' changes: every other step is a frame, which changes nothing here.
        QStringList atReplies;
        for (int i = 1; i < changes.size(); i += 2) {
            QCOMPARE(changes[i - 1], QStringLiteral("."));
            atReplies << changes[i];
        }
        QTEST(atReplies.join(QLatin1Char(' ')), "changes");
    }

    // The share of the last 20 frames answered, judged once 20 frames have been settled (each by
    // the frame after it): not the panel's gauge, which reads "below 50 %" for the first fifty
    // replies of a clock that answers every frame.
    void linkQuality_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("changes"); // of the last steps only, as many as it names
        QTest::addColumn<int>("raises");      // in all
        QTest::newRow("a fresh clock answering every frame: never")
            << times(60, QStringLiteral("s r")) << times(6, QStringLiteral(".")) << 0;
        QTest::newRow("no reply: nothing while 19 frames are settled")
            << times(20, QStringLiteral("s")) << times(20, QStringLiteral(".")) << 0;
        QTest::newRow("no reply: raised as the 20th frame is settled")
            << times(21, QStringLiteral("s")) << "+L" << 1;
        QTest::newRow("no reply: raised once, as it lasts")
            << times(40, QStringLiteral("s")) << ". +L " + times(19, QStringLiteral(".")) << 1;
        // 10 of 20 answered is 50 %: not below. 9 of 20 is 45 %.
        QTest::newRow("half answered: not below 50 %")
            << times(10, QStringLiteral("s r s")) + QStringLiteral(" s") << "." << 0;
        QTest::newRow("9 of 20 answered: raised")
            << times(9, QStringLiteral("s r")) + QLatin1Char(' ') + times(12, QStringLiteral("s")) << "+L"
            << 1;
        // From 0 of 20, each answered frame adds 5 points: 60 % (12 of 20) clears, 55 % does not.
        QTest::newRow("recovering: cleared at 60 %, not at 55 %")
            << times(21, QStringLiteral("s")) + QLatin1Char(' ') + times(12, QStringLiteral("r s"))
            << times(11, QStringLiteral(". .")) + QStringLiteral(" . -L") << 1;
    }
    void linkQuality() {
        QFETCH(QString, steps);
        QFETCH(QString, changes);
        Judge judge;
        const QStringList all = judge.run(steps).split(QLatin1Char(' '));
        const qsizetype last = changes.split(QLatin1Char(' ')).size();
        QCOMPARE(all.mid(all.size() - last).join(QLatin1Char(' ')), changes);
        QTEST(int(all.count(QStringLiteral("+L"))), "raises");
    }

    // No reply for 3 s raises; three frames answered in a row clear.
    void noReply_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("changes");
        QTest::newRow("silent from the start: raised at 3 s, not before") << "s t1000 s t1999 s t1"
                                                                          << ". . . . . +N";
        QTest::newRow("raised once while it lasts") << "t3000 s t1000 s t5000"
                                                    << "+N . . . .";
        QTest::newRow("replies keep it down") << "s t2000 r s t2000 r s t2000"
                                              << ". . . . . . . .";
        QTest::newRow("three answers in a row clear it") << "t3000 s r s r s r"
                                                         << "+N . . . . . -N";
        QTest::newRow("two answers and a miss do not") << "t3000 s r s r s s r s r"
                                                       << "+N . . . . . . . . .";
        QTest::newRow("two answers, a miss, three answers") << "t3000 s r s r s s r s r s r"
                                                            << "+N . . . . . . . . . . -N";
    }
    void noReply() {
        QFETCH(QString, steps);
        Judge judge;
        QTEST(judge.run(steps), "changes");
    }

    // A clock in real-time-clock mode shows hh:mm (hours in its minutes field, minutes in its
    // seconds field): it is right while the PC's time lies within hh:mm:00 - 2 s .. hh:mm:59.999 + 2 s.
    void rtcOffset_data() {
        QTest::addColumn<QString>("shown"); // the two fields, in hex as sent
        QTest::addColumn<QTime>("pc");
        QTest::addColumn<bool>("raised");
        QTest::newRow("inside the minute") << "1234" << QTime(12, 34, 30) << false;
        QTest::newRow("its first moment") << "1234" << QTime(12, 34, 0) << false;
        QTest::newRow("its last moment") << "1234" << QTime(12, 34, 59, 999) << false;
        QTest::newRow("2 s early") << "1234" << QTime(12, 33, 58) << false;
        QTest::newRow("more than 2 s early") << "1234" << QTime(12, 33, 57, 999) << true;
        QTest::newRow("2 s late") << "1234" << QTime(12, 35, 1, 999) << false;
        QTest::newRow("more than 2 s late") << "1234" << QTime(12, 35, 2) << true;
        QTest::newRow("an hour off") << "1334" << QTime(12, 34, 30) << true;
        QTest::newRow("minutes and seconds (the stopwatch's reading)") << "3412" << QTime(12, 34, 30) << true;
        QTest::newRow("midnight: 00:00 at 23:59:58.5") << "0000" << QTime(23, 59, 58, 500) << false;
        QTest::newRow("midnight: 23:59 at 00:00:01.9") << "2359" << QTime(0, 0, 1, 900) << false;
        QTest::newRow("midnight: 23:59 at 00:00:02.5") << "2359" << QTime(0, 0, 2, 500) << true;
        QTest::newRow("no time of day: 25:00") << "2500" << QTime(1, 0, 0) << true;
        QTest::newRow("no time of day: a nibble above 9") << "1A00" << QTime(10, 0, 0) << true;
    }
    void rtcOffset() {
        QFETCH(QString, shown);
        QFETCH(QTime, pc);
        QFETCH(bool, raised);
        Judge judge;
        judge.pcTime = pc;
        QCOMPARE(judge.run(QStringLiteral("S c") + shown),
                 raised ? QStringLiteral(". +R") : QStringLiteral(". ."));
        // A frame to the stopwatch says nothing of the real-time clock: no reply to it is judged so.
        Judge stopwatch;
        stopwatch.pcTime = pc;
        QCOMPARE(stopwatch.run(QStringLiteral("s c") + shown), QStringLiteral(". ."));
    }

    // Once raised, it ends only after 61 s of replies within the limit, a span that holds a change
    // of the shown minute; a reply off the limit starts the span again. Leaving real-time-clock
    // mode ends it.
    void rtcClearsAfterAMinuteWithin() {
        Judge judge({600, 50, 1000, 1020, 2}); // no "no reply" while the minutes pass without replies
        judge.pcTime = QTime(12, 35, 5);
        QCOMPARE(judge.run(QStringLiteral("S c1234")), QStringLiteral(". +R"));
        judge.pcTime = QTime(12, 35, 10);
        QCOMPARE(judge.run(QStringLiteral("S c1235 t30000 S c1235 t30999 S c1236")),
                 QStringLiteral(". . . . . . . ."));
        QCOMPARE(judge.run(QStringLiteral("t1 S c1236")), QStringLiteral(". . -R"));

        judge.pcTime = QTime(13, 0, 5);
        QCOMPARE(judge.run(QStringLiteral("S c1259 t40000 S c1300 t40000 S c1259")),
                 QStringLiteral(". +R . . . . . ."));
        // Within again from 13:01:25: not cleared 61 s after 13:00:45, but 61 s after 13:01:25.
        QCOMPARE(judge.run(QStringLiteral("S c1301 t40000 S c1302 t21000 S c1302")),
                 QStringLiteral(". . . . . . . -R"));

        judge.pcTime = QTime(14, 0, 10);
        QCOMPARE(judge.run(QStringLiteral("S c1358 s")), QStringLiteral(". +R -R"));
    }

    // Paused by a maintenance window, nothing is judged and the wait for a reply begins again
    // when polling resumes; a clock taken out of the polling, or a disconnect, clears its alerts.
    void pauseInactiveAndDisconnect() {
        Judge judge;
        QCOMPARE(judge.run(QStringLiteral("p")), QStringLiteral("."));
        judge.nowMs += 60'000;
        QCOMPARE(judge.run(QStringLiteral("p t1 t2999 t1")), QStringLiteral(". . . +N"));
        QCOMPARE(judge.alerts.raisedCount(), 1);
        QCOMPARE(judge.run(QStringLiteral("v9.00 i")), QStringLiteral("+V -N-V"));
        QCOMPARE(judge.alerts.raisedCount(), 0);
        // Taking part again, it is watched afresh.
        QCOMPARE(judge.run(QStringLiteral("t1 t2999 t1 s v9.00")), QStringLiteral(". . +N . +V"));
        QVERIFY(judge.alerts.isRaised(Clock, AlertKind::LowVoltage));
        QCOMPARE(judge.alerts.raisedCount(), 2);
        QCOMPARE(judge.run(QStringLiteral("x")), QStringLiteral("-N-V"));
        QCOMPARE(judge.alerts.raisedCount(), 0);
        // Disconnected: nothing is judged until a tick of the polling console again.
        QCOMPARE(judge.run(QStringLiteral("s v9.00")), QStringLiteral(". ."));
    }

    // What the operator reads, raised and cleared, with each way an alert ends.
    void texts() {
        const auto text = [](const AlertChanges& changes) {
            return changes.size() == 1 ? alertChangeText(changes.first())
                                       : QStringLiteral("(%1 changes)").arg(changes.size());
        };
        Judge judge;
        QCOMPARE(text(judge.apply(QStringLiteral("v9.50"))),
                 QStringLiteral("niskie napięcie zasilania (napięcie 9,50 V)"));
        QCOMPARE(judge.alerts.raisedTexts(Clock),
                 QStringList{QStringLiteral("niskie napięcie zasilania (napięcie 9,50 V)")});
        QCOMPARE(text(judge.apply(QStringLiteral("v10.21"))),
                 QStringLiteral("niskie napięcie zasilania: koniec (napięcie 10,21 V)"));
        QCOMPARE(text(judge.apply(QStringLiteral("t3100"))), QStringLiteral("brak odpowiedzi (od 3,1 s)"));
        QCOMPARE(text(judge.apply(QStringLiteral("i"))),
                 QStringLiteral("brak odpowiedzi: koniec (zegar nie jest już odpytywany)"));

        Judge link;
        link.run(times(20, QStringLiteral("s")));
        QCOMPARE(text(link.apply(QStringLiteral("s"))),
                 QStringLiteral("słaba jakość łącza (odpowiedzi na 0 z 20 ostatnich ramek, 0 %)"));
        QCOMPARE(text(link.apply(QStringLiteral("x"))),
                 QStringLiteral("słaba jakość łącza: koniec (rozłączono)"));

        Judge rtc;
        rtc.pcTime = QTime(8, 0, 10);
        rtc.apply(QStringLiteral("S"));
        QCOMPARE(
            text(rtc.apply(QStringLiteral("c0759"))),
            QStringLiteral("czas zegara różny od czasu komputera (zegar pokazuje 07:59, komputer 08:00:10)"));
        QCOMPARE(text(rtc.apply(QStringLiteral("s"))),
                 QStringLiteral("czas zegara różny od czasu komputera: koniec (zegar nie pokazuje już czasu "
                                "rzeczywistego)"));
    }
};

QTEST_GUILESS_MAIN(TstClockAlerts)
#include "tst_clockalerts.moc"
