#include "link/pollscheduler.h"

#include <QtTest>

namespace {
// "1234" → clocks 1..4 active; "" → none.
std::function<bool(int)> activeClocks(const QString& clocks) {
    return [clocks](int clock) { return clocks.contains(QString::number(clock)); };
}

// What a tick sends, written as on the line's log: "1".."4" for a settings poll, "-" for nothing,
// "T" for the time broadcast, "C" for the operator command.
QString sent(const TickPlan& plan) {
    switch (plan.what) {
    case TickPlan::Poll:
        return QString::number(plan.clock);
    case TickPlan::Broadcast:
        return QStringLiteral("T");
    case TickPlan::Command:
        return QStringLiteral("C");
    case TickPlan::EmptyRotation:
    case TickPlan::Nothing:
        break;
    }
    return QStringLiteral("-");
}

ConsoleState polling() {
    ConsoleState state;
    state.PollingEnabled = 1;
    return state;
}
} // namespace

class TstPollScheduler : public QObject {
    Q_OBJECT
private slots:
    void rotation_data() {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("1, 2, 3, 4") << "1234"
                                    << "123412341234";
        QTest::newRow("1 only") << "1"
                                << "1-1-1-1-1-1-";
        QTest::newRow("4 only") << "4"
                                << "444444444444";
        QTest::newRow("1 and 2") << "12"
                                 << "12-12-12-12-";
        QTest::newRow("2 and 4") << "24"
                                 << "242424242424";
        QTest::newRow("3 only") << "3"
                                << "3-3-3-3-3-3-";
        QTest::newRow("1, 2 and 3") << "123"
                                    << "123-123-123-";
        QTest::newRow("none") << ""
                              << "------------";
    }
    void rotation() {
        QFETCH(QString, active);
        QFETCH(QString, pattern);
        ConsoleState state = polling();
        QString got;
        for (int tick = 0; tick < pattern.size(); ++tick)
            got += sent(planTick(state, activeClocks(active)));
        QCOMPARE(got, pattern);
        QCOMPARE(int(state.TickCount), pattern.size());
    }

    // Every 60th tick of enabled polling is the broadcast, whatever else is waiting; a command
    // waits for the next tick, and neither moves the rotation.
    void broadcastBeforeCommandBeforeRotation() {
        ConsoleState state = polling();
        state.TickCount = 57;
        const auto all = activeClocks("1234");
        QCOMPARE(sent(planTick(state, all)), QStringLiteral("1"));
        QCOMPARE(sent(planTick(state, all)), QStringLiteral("2"));
        state.PendingCommand = SetCommand;
        QCOMPARE(sent(planTick(state, all)), QStringLiteral("T"));
        QCOMPARE(int(state.TickCount), 0);
        QCOMPARE(int(state.PollSlot), 2);
        QCOMPARE(sent(planTick(state, all)), QStringLiteral("C"));
        QCOMPARE(int(state.TickCount), 1);
        QCOMPARE(int(state.PollSlot), 2);
        QCOMPARE(int(state.PendingCommand), int(SetCommand)); // cleared by the sender once sent
        state.PendingCommand = NoCommand;
        QCOMPARE(sent(planTick(state, all)), QStringLiteral("3"));
    }

    void broadcastEverySixtiethTick() {
        ConsoleState state = polling();
        QString got;
        for (int tick = 0; tick < 180; ++tick)
            got += sent(planTick(state, activeClocks("")));
        QCOMPARE(got.count(QLatin1Char('T')), 3);
        QCOMPARE(got.indexOf(QLatin1Char('T')), 59);
        QCOMPARE(got.lastIndexOf(QLatin1Char('T')), 179);
    }

    // A pending command keeps coming back while it is not cleared (a failed send).
    void commandRepeatsUntilCleared() {
        ConsoleState state = polling();
        state.PendingCommand = StartCommand;
        QString got;
        for (int tick = 0; tick < 3; ++tick)
            got += sent(planTick(state, activeClocks("1234")));
        QCOMPARE(got, QStringLiteral("CCC"));
        QCOMPARE(int(state.PollSlot), 0);
    }

    void pausedPollingOnlyCountsTheReplyWaitDown() {
        ConsoleState state = polling();
        state.TickCount = 17;
        state.PollSlot = 2;
        state.PendingCommand = StopCommand;
        state.PollingEnabled = 0;
        state.ReplyWaitTicks = 10;
        for (int tick = 0; tick < 30; ++tick) { // 3 s
            QCOMPARE(planTick(state, activeClocks("1234")).what, TickPlan::Nothing);
            QCOMPARE(int(state.ReplyWaitTicks), qMax(0, 10 - tick - 1));
        }
        QCOMPARE(int(state.TickCount), 17);
        QCOMPARE(int(state.PollSlot), 2);
        QCOMPARE(int(state.PendingCommand), int(StopCommand));

        // Polling again: the command goes first, then the rotation resumes at clock 3.
        state.PollingEnabled = 1;
        QCOMPARE(sent(planTick(state, activeClocks("1234"))), QStringLiteral("C"));
        state.PendingCommand = NoCommand;
        QCOMPARE(sent(planTick(state, activeClocks("1234"))), QStringLiteral("3"));
        QCOMPARE(int(state.TickCount), 19);
    }

    void onlyExactlyOneEnablesPolling() {
        ConsoleState state = polling();
        state.PollingEnabled = 2;
        QCOMPARE(planTick(state, activeClocks("1234")).what, TickPlan::Nothing);
        QCOMPARE(int(state.TickCount), 0);
    }

    void replyWaitCountsDownWhilePollingToo() {
        ConsoleState state = polling();
        state.ReplyWaitTicks = 2;
        planTick(state, activeClocks("1"));
        planTick(state, activeClocks("1"));
        planTick(state, activeClocks("1"));
        QCOMPARE(int(state.ReplyWaitTicks), 0);
    }

    void slotThreeWithClockFourInactive() {
        ConsoleState state = polling();
        state.PollSlot = 3;
        QCOMPARE(planTick(state, activeClocks("123")).what, TickPlan::EmptyRotation);
        QCOMPARE(int(state.PollSlot), 0);
        QCOMPARE(sent(planTick(state, activeClocks("123"))), QStringLiteral("1"));
    }

    // Each clock considered moves the slot, before its box is looked at.
    void slotFollowsTheClocksConsidered_data() {
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("slotBefore");
        QTest::addColumn<QString>("sends");
        QTest::addColumn<int>("slotAfter");
        QTest::newRow("from 0 to clock 3") << "3" << 0 << "3" << 3;
        QTest::newRow("from 1 to clock 4 wraps the slot") << "4" << 1 << "4" << 0;
        QTest::newRow("from 2 past 3 and 4, nothing") << "12" << 2 << "-" << 0;
        QTest::newRow("from 0, first active") << "1234" << 0 << "1" << 1;
    }
    void slotFollowsTheClocksConsidered() {
        QFETCH(QString, active);
        QFETCH(int, slotBefore);
        QFETCH(QString, sends);
        QFETCH(int, slotAfter);
        ConsoleState state = polling();
        state.PollSlot = static_cast<quint8>(slotBefore);
        QCOMPARE(sent(planTick(state, activeClocks(active))), sends);
        QCOMPARE(int(state.PollSlot), slotAfter);
    }
};

QTEST_APPLESS_MAIN(TstPollScheduler)
#include "tst_pollscheduler.moc"
