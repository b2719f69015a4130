/*
 * Tests the service scan's pure helpers with hand-made probe results. scanRow turns one address's
 * result into the seven cells of a table row. targetTaken decides whether an address counts as
 * taken, from the current probe and the last scan. moveOutcome words the result of moving a
 * clock's address, and blinkPolls builds the poll sequence that makes a display blink. Every case
 * goes through the local result() builder, so a change to ProbeResult's fields shows up there
 * first.
 */
#include "maintenance/servicescan.h"

#include <QtTest>

namespace {
// Nanoseconds in a millisecond: replyNanos holds nanoseconds.
constexpr qint64 Ms = 1'000'000;

// A result of `polls` polls at `clock`: `answered` single replies, `doubled`, `garbled`, the rest
// silent; with a reply at 12,00 V when any came.
ProbeResult result(int clock, int polls, int answered, int doubled = 0, int garbled = 0) {
    ProbeResult r;
    r.clock = clock;
    r.polls = polls;
    r.answered = answered;
    r.doubled = doubled;
    r.garbled = garbled;
    // Silent is whatever is left, so the counts always add up to polls; for "two clocks", 3 - 0 -
    // 2 - 1 = 0.
    r.silent = polls - answered - doubled - garbled;
    // Only single replies get a reply time, 6 ms, 7 ms, 8 ms and so on. Doubled replies get none,
    // which is why the "two clocks" row shows "—" for the time.
    for (int k = 0; k < answered; ++k)
        r.replyNanos << (6 + k) * Ms;
    // A status exists when a clock answered or doubled. A result that is only garbled or only
    // silent has no voltage or shown time.
    if (answered + doubled > 0) {
        r.status = bus::ClockStatus{};
        r.status->clock = clock;
        r.status->timeText = QStringLiteral("04:59");
        r.status->voltageText = QStringLiteral("12,00 V");
    }
    return r;
}
} // namespace

class TstServiceScan : public QObject {
    Q_OBJECT

private slots:
    void rows_data() {
        QTest::addColumn<ProbeResult>("result");
        QTest::addColumn<QStringList>("row");
        // Three answers at 6, 7 and 8 ms give "7,0 ms", which is both their mean and their middle
        // value.
        QTest::newRow("answers") << result(1, 3, 3) << QStringList{"1",       "Boisko", "odpowiada", "3 z 3",
                                                                   "12,00 V", "7,0 ms", "04:59"};
        QTest::newRow("silent") << result(3, 3, 0)
                                << QStringList{"3", "Boisko", "brak odpowiedzi", "0 z 3", "—", "—", "—"};
        // With doubled replies, voltage and time still come from the status, but the reply time
        // stays "—" because no single reply was timed.
        QTest::newRow("two clocks") << result(2, 3, 0, 2, 1)
                                    << QStringList{"2",
                                                   "Boisko",
                                                   "więcej niż jeden zegar odpowiada",
                                                   "0 z 3, podwójne 2, zniekształcone 1",
                                                   "12,00 V",
                                                   "—",
                                                   "04:59"};
        // Zero polls reads "nie odpytany", and the count column is "—" rather than "0 z 0".
        QTest::newRow("not scanned") << result(4, 0, 0)
                                     << QStringList{"4", "Boisko", "nie odpytany", "—", "—", "—", "—"};
    }
    void rows() {
        QFETCH(ProbeResult, result);
        // The name is passed in and lands in the second cell unchanged.
        QTEST(scanRow(result, QStringLiteral("Boisko")), "row");
    }

    // An address is taken when something answers there now, or answered in the last scan; an
    // address that only ever stayed silent is free.
    void takenAddress_data() {
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<int>("scanAnswered");
        QTest::addColumn<int>("nowAnswered");
        QTest::addColumn<int>("nowGarbled");
        QTest::addColumn<QString>("why"); // empty: free
        QTest::newRow("free, no scan") << false << 0 << 0 << 0 << "";
        QTest::newRow("free in the scan and now") << true << 0 << 0 << 0 << "";
        QTest::newRow("answers now") << false << 0 << 3 << 0
                                     << "Pod adresem 2 odpowiada teraz zegar (odpowiada).";
        QTest::newRow("garbled now")
            << false << 0 << 0 << 3
            << "Pod adresem 2 odpowiada teraz zegar (więcej niż jeden zegar odpowiada).";
        QTest::newRow("answered in the scan, silent now")
            << true << 2 << 0 << 0
            << "Pod adresem 2 odpowiadał zegar w ostatnim skanowaniu (odpowiada, ale nie za każdym razem), "
               "choć "
               "teraz milczy.";
    }
    void takenAddress() {
        QFETCH(bool, scanned);
        QFETCH(int, scanAnswered);
        QFETCH(int, nowAnswered);
        QFETCH(int, nowGarbled);
        // No scan at all stands for "never scanned", not for a scan that found nothing.
        std::optional<PerClock<ProbeResult>> scan;
        if (scanned) {
            scan.emplace();
            (*scan)[2] = result(2, 3, scanAnswered);
        }
        // Address 2 is tested; an empty optional means the address is free.
        const auto why = targetTaken(2, scan, result(2, 3, nowAnswered, 0, nowGarbled));
        QTEST(why.value_or(QString()), "why");
    }

    void afterAMove_data() {
        QTest::addColumn<ProbeResult>("atFrom");
        QTest::addColumn<ProbeResult>("atTo");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("text");
        QTest::newRow("moved") << result(1, 3, 0) << result(3, 3, 3) << true
                               << "Zegar odpowiada pod adresem 3, pod adresem 1 już nie.";
        QTest::newRow("not taken")
            << result(1, 3, 3) << result(3, 3, 0) << false
            << "Zegar nadal odpowiada pod adresem 1, pod adresem 3 nic nie odpowiada: adres nie "
               "został zmieniony.";
        QTest::newRow("gone") << result(1, 3, 0) << result(3, 3, 0) << false
                              << "Ani pod adresem 1, ani pod adresem 3 nic nie odpowiada.";
        QTest::newRow("two clocks now")
            << result(1, 3, 0) << result(3, 3, 0, 3) << false
            << "Pod adresem 3: więcej niż jeden zegar odpowiada. Pod adresem 1: brak "
               "odpowiedzi.";
        QTest::newRow("something left behind")
            << result(1, 3, 3) << result(3, 3, 3) << false
            << "Zegar odpowiada pod adresem 3, ale pod adresem 1 też coś odpowiada (odpowiada).";
    }
    void afterAMove() {
        QFETCH(ProbeResult, atFrom);
        QFETCH(ProbeResult, atTo);
        // Every row moves a clock from address 1 to 3; the text names both addresses in that
        // order.
        const MoveOutcome outcome = moveOutcome(1, 3, atFrom, atTo);
        QTEST(outcome.moved, "moved");
        QTEST(outcome.text, "text");
    }

    // Off and on BlinkCount times, then the panel's own display; each step a half period after the last.
    void blink() {
        // Sixteen total… rather: 2·BlinkCount+1 polls: an off and an on poll per blink, then one
        // poll restoring the panel's display. The first goes out at once (gap 0); each later one
        // waits BlinkHalfPeriodMs.
        const QList<ProbePoll> polls = blinkPolls(4);
        QCOMPARE(polls.size(), 2 * BlinkCount + 1);
        for (int k = 0; k < polls.size(); ++k) {
            QCOMPARE(polls[k].clock, 4);
            QCOMPARE(polls[k].gapMs, k == 0 ? 0 : BlinkHalfPeriodMs);
            const auto display = k == polls.size() - 1 ? ConsoleState::PanelDisplay
                                 : k % 2 == 0          ? ConsoleState::DisplayOff
                                                       : ConsoleState::DisplayOn;
            QCOMPARE(polls[k].display, display);
        }
    }
};

QTEST_GUILESS_MAIN(TstServiceScan)
#include "tst_servicescan.moc"
