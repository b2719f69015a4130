#include "bus/frame.h"
#include "bus/messages.h"
#include "link/pollscheduler.h"
#include "link/timing.h"
#include "support/hex.h"

#include <QtTest>

namespace {
// "1234" → clocks 1..4 active; "" → none.
std::function<bool(int)> activeClocks(const QString& clocks) {
    return [clocks](int clock) { return clocks.contains(QString::number(clock)); };
}

// What a tick sends, written as on the line's log: "1".."4" for a settings poll, "-" for nothing,
// "T" for the time broadcast, "C" for the operator command, "L" for a late tick (nothing), "c1".."c4"
// for the pre-event check's poll, "s1".."s4" for a service poll.
QString sent(const TickPlan& plan) {
    switch (plan.what) {
    case TickPlan::Poll:
        return QString::number(plan.clock);
    case TickPlan::CheckPoll:
        return QStringLiteral("c%1").arg(plan.clock);
    case TickPlan::ServicePoll:
        return QStringLiteral("s%1").arg(plan.clock);
    case TickPlan::Broadcast:
        return QStringLiteral("T");
    case TickPlan::Command:
        return QStringLiteral("C");
    case TickPlan::Late:
        return QStringLiteral("L");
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

// One tick's shared state and inputs; what is not given is as on a console just connected.
struct TickCase {
    QString active = QStringLiteral("1234");
    PanelSettings panel{}; // every clock's panel
    int slot = 0;
    int ticks = 0; // since the last broadcast
    PendingCommandValue command = NoCommand;
    int target = 0;
    QString minutes = QStringLiteral("00");
    QString seconds = QStringLiteral("00");
    QString requests{}; // clocks with a one-shot request waiting
    QString checks{};   // clocks with a check poll asked for
    QTime time{12, 0, 0};
    int pollingEnabled = 1;
};

// Clocks 1..4 whose flag is set: "13".
QString clocksWith(const PerClock<quint8>& flags) {
    QString clocks;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (flags[clock])
            clocks += QString::number(clock);
    return clocks;
}
} // namespace

Q_DECLARE_METATYPE(TickCase)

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

    // A late tick sends nothing and moves nothing but the reply wait: the broadcast, the command,
    // the rotation and a one-shot request all wait for the next tick that is on time.
    void lateTickMovesOnlyTheReplyWait() {
        ConsoleState state = polling();
        state.TickCount = BroadcastTicks - 4;
        state.PollSlot = 2;
        state.ReplyWaitTicks = 10;
        state.DblClickRequest[3] = 1;
        TickInputs inputs;
        inputs.late = true;
        QString got;
        for (int tick = 0; tick < 3; ++tick)
            got += sent(decideTick(state, inputs).plan);
        QCOMPARE(got, QStringLiteral("LLL"));
        QCOMPARE(int(state.ReplyWaitTicks), 7);
        QCOMPARE(int(state.TickCount), BroadcastTicks - 4);
        QCOMPARE(int(state.PollSlot), 2);
        QCOMPARE(clocksWith(state.DblClickRequest), QStringLiteral("3"));

        state.PendingCommand = StopCommand;
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("L"));
        QCOMPARE(int(state.PendingCommand), int(StopCommand));

        inputs.late = false;
        const TickFrame command = decideTick(state, inputs);
        QCOMPARE(sent(command.plan), QStringLiteral("C"));
        state.PendingCommand = NoCommand; // sent
        const TickFrame poll = decideTick(state, inputs);
        QCOMPARE(sent(poll.plan), QStringLiteral("3"));
        QCOMPARE(poll.payload, bus::SettingsPoll(0xF0)); // with the one-shot request
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("4"));
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("T"));
        QCOMPARE(int(state.ReplyWaitTicks), 2);

        // With polling off a tick is no more than the reply wait either way.
        state.PollingEnabled = 0;
        inputs.late = true;
        QCOMPARE(decideTick(state, inputs).plan.what, TickPlan::Nothing);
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

    // The frame a tick hands over, from the shared state and what the panels and the PC's clock
    // show: the time broadcast whole, a command or a poll as the frame to the address SendToClock
    // is given (it adds the real-time-clock nibble itself).
    void sends_data() {
        QTest::addColumn<TickCase>("tick");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("requestsAfter");

        QTest::newRow("poll clock 2: down, brightness 3, display on")
            << TickCase{.slot = 1} << hex("5A 02 01 E0 3D") << "";
        QTest::newRow("poll clock 3: down, brightness 0, display off")
            << TickCase{.panel = {true, true, true, 0}, .slot = 2} << hex("5A 03 01 88 E6") << "";
        QTest::newRow("poll clock 4: up, brightness 2, display off")
            << TickCase{.panel = {true, false, true, 2}, .slot = 3} << hex("5A 04 01 48 A7") << "";
        QTest::newRow("one-shot request goes with the poll and is cleared")
            << TickCase{.requests = "13"} << hex("5A 01 01 F0 4C") << "3";
        QTest::newRow("one-shot request of an inactive clock waits")
            << TickCase{.active = "24", .requests = "1"} << hex("5A 02 01 E0 3D") << "1";
        QTest::newRow("inactive clocks skipped up to the next active one")
            << TickCase{.active = "4", .slot = 1} << hex("5A 04 01 E0 3F") << "";
        QTest::newRow("nothing past the last active clock")
            << TickCase{.active = "12", .slot = 2} << QByteArray() << "";
        QTest::newRow("start, all clocks")
            << TickCase{.command = StartCommand} << hex("5A 00 01 01 5C") << "";
        QTest::newRow("stop, all clocks") << TickCase{.command = StopCommand} << hex("5A 00 01 02 5D") << "";
        QTest::newRow("set 04:00, all clocks")
            << TickCase{.command = SetCommand, .minutes = "04"} << hex("5A 00 03 03 04 00 64") << "";
        QTest::newRow("set 10:00 to clock 3") << TickCase{.command = SetCommand, .target = 3, .minutes = "10"}
                                              << hex("5A 03 03 03 10 00 73") << "";
        QTest::newRow("set 07:30 to clock 2")
            << TickCase{.command = SetCommand, .target = 2, .minutes = "07", .seconds = "30"}
            << hex("5A 02 03 03 07 30 99") << "";
        QTest::newRow("a command goes before the poll, which keeps its request")
            << TickCase{.command = StopCommand, .target = 1, .requests = "1"} << hex("5A 01 01 02 5E") << "1";
        QTest::newRow("time broadcast on the 60th tick")
            << TickCase{.ticks = 59, .time = QTime(13, 5, 9)} << hex("5A FF 06 31 33 30 35 30 39 91") << "";
        QTest::newRow("time broadcast at midnight")
            << TickCase{.ticks = 59, .time = QTime(0, 0, 0)} << hex("5A FF 06 30 30 30 30 30 30 7F") << "";
        QTest::newRow("time broadcast before a waiting command")
            << TickCase{.ticks = 59, .command = SetCommand, .time = QTime(23, 59, 58)}
            << hex("5A FF 06 32 33 35 39 35 38 9F") << "";
        QTest::newRow("check poll of clock 3: its panel's settings; its one-shot request waits")
            << TickCase{.active = "12", .panel = {true, false, true, 2}, .requests = "3", .checks = "3"}
            << hex("5A 03 01 48 A6") << "3";
        QTest::newRow("polling paused: nothing")
            << TickCase{.command = StartCommand, .requests = "1", .pollingEnabled = 0} << QByteArray() << "1";
    }
    void sends() {
        QFETCH(TickCase, tick);
        ConsoleState state;
        state.PollingEnabled = static_cast<quint8>(tick.pollingEnabled);
        state.PollSlot = static_cast<quint8>(tick.slot);
        state.TickCount = static_cast<quint16>(tick.ticks);
        state.PendingCommand = tick.command;
        for (const QChar clock : tick.requests)
            state.DblClickRequest[clock.digitValue()] = 1;
        for (const QChar clock : tick.checks)
            state.CheckPollRequest[clock.digitValue()] = 1;
        TickInputs inputs;
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            inputs.panels[clock] = tick.panel;
            inputs.panels[clock].active = tick.active.contains(QString::number(clock));
        }
        inputs.stopwatch = {tick.target, tick.minutes, tick.seconds};
        inputs.timeOfDay = tick.time;

        const TickFrame sent = decideTick(state, inputs);
        const QByteArray frame =
            sent.plan.what == TickPlan::Broadcast
                ? sent.frame
                : (sent.payload.isEmpty() ? QByteArray() : bus::buildFrame(sent.address, sent.payload));
        QTEST(frame, "sent");
        QTEST(clocksWith(state.DblClickRequest), "requestsAfter");
        QCOMPARE(int(state.PendingCommand), int(tick.command)); // cleared by the sender once sent
    }

    // The set command's digits are converted before anything is sent: a character that is no
    // decimal digit sends nothing, and the command stays waiting.
    void setWithBadDigitsSendsNothing_data() {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("one character") << "7"
                                       << "00";
        QTest::newRow("letter") << "00"
                                << "3x";
    }
    void setWithBadDigitsSendsNothing() {
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        ConsoleState state = polling();
        state.PendingCommand = SetCommand;
        TickInputs inputs;
        inputs.stopwatch = {0, minutes, seconds};
        QVERIFY_THROWS_EXCEPTION(ConversionError, decideTick(state, inputs));
        QCOMPARE(int(state.PendingCommand), int(SetCommand));
        QCOMPARE(int(state.TickCount), 1);
    }

    // The pre-event check's polls of clocks outside the rotation: each clock asked for once, lowest
    // first, in the ticks that would have made the rotation's step; the rotation then goes on in its
    // order, and the broadcast and a waiting command keep their ticks. A clock that has become
    // active since is left to the rotation: no frame beyond the rotation's but one per clock outside it.
    void checkPolls_data() {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("checks");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("command"); // a command waits at the first tick; sent, it is cleared
        QTest::addColumn<QString>("pattern");
        QTest::newRow("1, 2 and 4 active, 3 checked") << "124"
                                                      << "3" << 0 << 0 << false << "c3 1 2 4 1 2 4";
        QTest::newRow("mid-rotation") << "124"
                                      << "3" << 1 << 0 << false << "c3 2 4 1 2 4";
        QTest::newRow("two checked, the lowest first") << "24"
                                                       << "13" << 0 << 0 << false << "c1 c3 2 4 2 4";
        QTest::newRow("none active, all checked") << ""
                                                  << "1234" << 0 << 0 << false << "c1 c2 c3 c4 - - -";
        QTest::newRow("one active") << "1"
                                    << "234" << 0 << 0 << false << "c2 c3 c4 1 - 1 -";
        QTest::newRow("a clock active since is left to the rotation")
            << "1234"
            << "3" << 0 << 0 << false << "1 2 3 4 1";
        QTest::newRow("the broadcast keeps its tick") << "34"
                                                      << "12" << 0 << 57 << false << "c1 c2 T 3 4 3";
        QTest::newRow("a waiting command goes first") << "12"
                                                      << "4" << 0 << 0 << true << "C c4 1 2 - 1";
    }
    void checkPolls() {
        QFETCH(QString, active);
        QFETCH(QString, checks);
        QFETCH(int, slot);
        QFETCH(int, ticks);
        QFETCH(bool, command);
        QFETCH(QString, pattern);
        ConsoleState state = polling();
        state.PollSlot = static_cast<quint8>(slot);
        state.TickCount = static_cast<quint16>(ticks);
        state.PendingCommand = command ? StartCommand : NoCommand;
        for (const QChar clock : checks)
            state.CheckPollRequest[clock.digitValue()] = 1;
        QStringList got;
        const QStringList expected = pattern.split(QLatin1Char(' '));
        for (int tick = 0; tick < expected.size(); ++tick) {
            const TickPlan plan = planTick(state, activeClocks(active));
            got << sent(plan);
            if (plan.what == TickPlan::Command)
                state.PendingCommand = NoCommand; // sent
        }
        QCOMPARE(got.join(QLatin1Char(' ')), pattern);
        QCOMPARE(clocksWith(state.CheckPollRequest), QString());
        QCOMPARE(int(state.TickCount), (ticks + expected.size()) % BroadcastTicks);
    }

    // A check poll asked for waits, like everything else, while polling is off and through a late
    // tick, and goes with the next tick on time.
    void checkPollWaitsForATickOnTime() {
        ConsoleState state = polling();
        state.CheckPollRequest[2] = 1;
        TickInputs inputs;
        inputs.panels[2].active = false;
        state.PollingEnabled = 0;
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("-"));
        state.PollingEnabled = 1;
        inputs.late = true;
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("L"));
        QCOMPARE(clocksWith(state.CheckPollRequest), QStringLiteral("2"));
        inputs.late = false;
        const TickFrame check = decideTick(state, inputs);
        QCOMPARE(sent(check.plan), QStringLiteral("c2"));
        QCOMPARE(bus::buildFrame(check.address, check.payload), hex("5A 02 01 E0 3D"));
        QCOMPARE(clocksWith(state.CheckPollRequest), QString());
        QCOMPARE(sent(decideTick(state, inputs).plan), QStringLiteral("1"));
        QCOMPARE(int(state.PollSlot), 1);
    }

    // A service poll (the service window's, a probe's) is the one frame a paused tick sends, to any
    // clock, active or not, with the panel's settings or its display off; it waits through a late
    // tick. With polling enabled it comes after the broadcast and a waiting command, before the
    // check's polls and the rotation, which goes on where it stood.
    void servicePolls_data() {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("command");
        QTest::addColumn<bool>("late");
        QTest::addColumn<QString>("pattern"); // the tick that takes the request, then two more
        QTest::newRow("paused") << 0 << 0 << false << false << "s3 - -";
        QTest::newRow("paused, a late tick") << 0 << 0 << false << true << "- - -";
        QTest::newRow("enabled") << 1 << 0 << false << false << "s3 c2 1";
        QTest::newRow("enabled, the broadcast first")
            << 1 << BroadcastTicks - 1 << false << false << "T s3 c2";
        QTest::newRow("enabled, a command first") << 1 << 0 << true << false << "C s3 c2";
        QTest::newRow("enabled, a late tick") << 1 << 0 << false << true << "L L L";
    }
    void servicePolls() {
        QFETCH(int, enabled);
        QFETCH(int, ticks);
        QFETCH(bool, command);
        QFETCH(bool, late);
        QFETCH(QString, pattern);
        ConsoleState state;
        state.PollingEnabled = static_cast<quint8>(enabled);
        state.TickCount = static_cast<quint16>(ticks);
        state.PendingCommand = command ? StartCommand : NoCommand;
        state.CheckPollRequest[2] = 1;
        state.ServicePoll = {3, ConsoleState::PanelDisplay};
        QStringList got;
        for (int tick = 0; tick < 3; ++tick) {
            const TickPlan plan = planTick(state, activeClocks("1"), late);
            got << sent(plan);
            if (plan.what == TickPlan::Command)
                state.PendingCommand = NoCommand; // sent
        }
        QCOMPARE(got.join(QLatin1Char(' ')), pattern);
        QCOMPARE(int(state.ServicePoll.clock), late ? 3 : 0);
    }

    // A service poll carries the panel's settings, its display as asked, and leaves the clock's
    // one-shot request for the rotation.
    void servicePollFrames_data() {
        QTest::addColumn<bool>("panelDisplayOff");
        QTest::addColumn<int>("display");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("the panel's settings")
            << false << int(ConsoleState::PanelDisplay) << hex("5A 03 01 C0 1E");
        QTest::newRow("the panel's, display off")
            << true << int(ConsoleState::PanelDisplay) << hex("5A 03 01 C8 26");
        QTest::newRow("display off") << false << int(ConsoleState::DisplayOff) << hex("5A 03 01 C8 26");
        QTest::newRow("display on") << true << int(ConsoleState::DisplayOn) << hex("5A 03 01 C0 1E");
    }
    void servicePollFrames() {
        QFETCH(bool, panelDisplayOff);
        QFETCH(int, display);
        ConsoleState state;
        state.ServicePoll = {3, static_cast<ConsoleState::ServiceDisplay>(display)};
        state.DblClickRequest[3] = 1;
        TickInputs inputs;
        inputs.panels[3] = {false, true, panelDisplayOff, 2};
        const TickFrame tick = decideTick(state, inputs);
        QCOMPARE(sent(tick.plan), QStringLiteral("s3"));
        QTEST(bus::buildFrame(tick.address, tick.payload), "frame");
        QCOMPARE(int(state.DblClickRequest[3]), 1);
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
