/*
 * Checks the per-clock link quality counter kept in ConsoleState as countFrameSent,
 * countReplyAccepted and restartLinkQuality act on it. Each row seeds LinkQuality and ReplySeen
 * for one clock, plays its steps in order and records the count after each step. As the rows show,
 * a reply adds one up to 100 and marks the clock answered. A frame sent lowers the count by one,
 * down to 0, only when the frame before it went unanswered, and it clears the mark. Showing
 * details sets the count to 0 and leaves the mark as it was.
 */
#include "link/linkquality.h"

#include <QtTest>

// A clock's link quality, step by step: "s" a frame sent to it, "r" a reply accepted from it,
// "d" its panel showing its details.
class TstLinkQuality : public QObject {
    Q_OBJECT
private slots:
    void counts_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("answered"); // the frame before the first step was answered
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("counts"); // after each step
        QTest::addColumn<bool>("answeredAfter");

        QTest::newRow("every frame answered: up to 100, no further") << 97 << true << "s r s r s r s r"
                                                                     << "97 98 98 99 99 100 100 100" << true;
        QTest::newRow("no frame answered: down to 0, no further") << 3 << true << "s s s s s"
                                                                  << "3 2 1 0 0" << false;
        QTest::newRow("the first frame after start-up at 0 stays 0") << 0 << false << "s"
                                                                     << "0" << false;
        // Traced from 0, unanswered: s stays 0, r makes 1 and sets the mark, s keeps 1 because the
        // frame before was answered, s drops to 0, r gives 1, and the last s keeps 1 but clears
        // the mark.
        QTest::newRow("a late reply answers the next frame") << 0 << false << "s r s s r s"
                                                             << "0 1 1 0 1 1" << false;
        QTest::newRow("replies count without a frame") << 5 << false << "r r"
                                                       << "6 7" << true;
        QTest::newRow("details shown: from 0 again, the wait as it was") << 50 << false << "d s"
                                                                         << "0 0" << false;
        QTest::newRow("details shown, then a reply") << 80 << true << "d r"
                                                     << "0 1" << true;
    }
    void counts() {
        QFETCH(int, start);
        QFETCH(bool, answered);
        QFETCH(QString, steps);
        constexpr int Clock = 2;
        ConsoleState state;
        // LinkQuality is stored as quint8, so the start value is narrowed to a byte here.
        state.LinkQuality[Clock] = static_cast<quint8>(start);
        state.ReplySeen[Clock] = answered ? 1 : 0;
        QStringList counts;
        // Any step other than "s" or "r" is taken as "d".
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("s"))
                countFrameSent(state, Clock);
            else if (step == QLatin1String("r"))
                countReplyAccepted(state, Clock);
            else
                restartLinkQuality(state, Clock);
            counts << QString::number(state.LinkQuality[Clock]);
        }
        QTEST(counts.join(QLatin1Char(' ')), "counts");
        QTEST(state.ReplySeen[Clock] == 1, "answeredAfter");
        // The other clocks are never seeded, so a fresh ConsoleState must hold 0 for them. Any
        // step that writes to a neighbouring clock fails here.
        for (int other = 1; other <= bus::ClockCount; ++other) {
            if (other != Clock) {
                QCOMPARE(int(state.LinkQuality[other]), 0);
                QCOMPARE(int(state.ReplySeen[other]), 0);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TstLinkQuality)
#include "tst_linkquality.moc"
