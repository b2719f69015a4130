#include "bus/messages.h"
#include "eventlog/eventlog.h"
#include "maintenance/firmwarecampaign.h"
#include "support/czastest.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/scriptedclock.h"

namespace {

using Kind = CampaignOutcome::Kind;

// The clocks as the campaign's checks see them: each check of a clock takes the next of its
// answers (the last one again once they are used up), and 300 ms of the window thread's time.
// Before its FirmwareEnter a clock gives its `before` answers, after its FirmwareEnd its `after`
// ones; a clock in its loader answers nothing. Each check is logged as "check N".
struct CheckedClocks {
    struct Answers {
        QList<ClockLook> before{ClockLook{true, 1200, false, {}}};
        QList<ClockLook> after{ClockLook{true, 1200, false, {}}};
    };
    PerClock<Answers> clocks;
    int inLoader = 0;

    ClockLook next(QList<ClockLook>& answers) {
        return answers.size() > 1 ? answers.takeFirst() : answers.value(0);
    }
    ClockLook check(int clock, bool loaded) {
        if (clock == inLoader)
            return {};
        return loaded ? next(clocks[clock].after) : next(clocks[clock].before);
    }
};

// A campaign over the scripted loading clock (support/scriptedclock.h), whose frames and pauses go
// into the prompts' log with the checks.
struct Bench {
    ConsoleState state;
    RecordingPrompts prompts;
    ScriptedClock line;
    CheckedClocks clocks;
    PerClock<bool> loaded{};
    std::function<bool()> connected; // none: always
    FirmwareCampaign campaign;

    explicit Bench(QStringList script = {})
        : line(state, prompts, std::move(script)), campaign(state, hooks()) {
        state.LastRxByte = NoLoneByte;
        state.PollingEnabled = 1;
    }

    FirmwareCampaign::Hooks hooks() {
        FirmwareTransfer::Hooks transfer = line.hooks();
        // Which clock is in its loader follows the frames: FirmwareEnter puts it there, FirmwareEnd
        // takes it out, loaded.
        transfer.send = [this, send = transfer.send](quint8 address, const QByteArray& payload) {
            send(address, payload);
            if (payload == bus::FirmwareEnter())
                clocks.inLoader = address;
            else if (address == bus::FirmwareEndAddress) {
                loaded[clocks.inLoader] = true;
                clocks.inLoader = 0;
            }
        };
        transfer.connected = [this] { return !connected || connected(); };
        return {transfer,
                [this](int clock, LookPurpose purpose) {
                    prompts.shown << QStringLiteral("check %1").arg(clock);
                    line.passTime(300 * Ms);
                    // Whether the clock has come back is asked only once its image went.
                    if ((purpose == LookPurpose::After) != loaded[clock])
                        prompts.shown << QStringLiteral("asked at the wrong time");
                    return clocks.check(clock, loaded[clock]);
                },
                {}};
    }

    // The log without the gauge, the pauses and the blocks: the checks, FirmwareEnter, FirmwareEnd
    // and whatever box was shown.
    QStringList outline() const {
        QStringList kept;
        for (const QString& entry : prompts.shown)
            if (!entry.startsWith(QLatin1String("gauge")) && !entry.startsWith(QLatin1String("sleep")) &&
                !entry.startsWith(QLatin1String("block")))
                kept << entry;
        return kept;
    }
};

} // namespace

Q_DECLARE_METATYPE(CampaignOutcome)

class TstFirmwareCampaign : public QObject {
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

    // Each row: clock 2's supply before, whether it answers then, and its outcome. Clocks 1 and 3
    // are updated around it; the threshold is 10,50 V, which a clock must be above.
    void checksEachClockBefore_data() {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("volts100");
        QTest::addColumn<int>("outcome");
        QTest::newRow("10,51 V: updated") << true << 1051 << int(Kind::Updated);
        QTest::newRow("10,50 V: skipped") << true << 1050 << int(Kind::SkippedLowVoltage);
        QTest::newRow("9,50 V: skipped") << true << 950 << int(Kind::SkippedLowVoltage);
        QTest::newRow("no answer: skipped") << false << 0 << int(Kind::SkippedNoAnswer);
    }
    void checksEachClockBefore() {
        QFETCH(bool, answers);
        QFETCH(int, volts100);
        QFETCH(int, outcome);

        Bench bench;
        bench.clocks.clocks[2].before = {ClockLook{answers, quint32(volts100), false, {}}};
        bench.campaign.run({1, 2, 3}, testImage(100), 1050);

        const bool sent = Kind(outcome) == Kind::Updated;
        QStringList expected{"check 1", "enter 1", "end", "check 1", "check 2"};
        if (sent)
            expected << "enter 2"
                     << "end"
                     << "check 2";
        expected << "check 3"
                 << "enter 3"
                 << "end"
                 << "check 3";
        QCOMPARE(bench.outline(), expected); // no beep, no box: the panel shows the outcomes
        QCOMPARE(int(bench.campaign.outcome(1).kind), int(Kind::Updated));
        QCOMPARE(int(bench.campaign.outcome(2).kind), outcome);
        QCOMPARE(bench.campaign.outcome(2).volts100, quint32(volts100));
        QCOMPARE(int(bench.campaign.outcome(3).kind), int(Kind::Updated));
        QCOMPARE(bench.campaign.clockInLoader(), 0);
        QCOMPARE(int(bench.state.PollingEnabled), 1); // as it was before
    }

    // After its FirmwareEnd a clock has ComeBackMs to answer a check again.
    void clockMustComeBack_data() {
        QTest::addColumn<int>("silentChecks");
        QTest::addColumn<int>("outcome");
        QTest::newRow("at once") << 0 << int(Kind::Updated);
        QTest::newRow("after 4,5 s of checks") << 15 << int(Kind::Updated);
        QTest::newRow("not within 5 s") << 17 << int(Kind::DidNotComeBack);
        QTest::newRow("never") << 1000 << int(Kind::DidNotComeBack);
    }
    void clockMustComeBack() {
        QFETCH(int, silentChecks);
        QFETCH(int, outcome);

        Bench bench;
        QList<ClockLook> after;
        for (int i = 0; i < silentChecks; ++i)
            after << ClockLook{};
        after << ClockLook{true, 1200, false, {}};
        bench.clocks.clocks[4].after = after;
        bench.campaign.run({4, 1}, testImage(100), 1050);

        QCOMPARE(int(bench.campaign.outcome(4).kind), outcome);
        QCOMPARE(bench.campaign.outcome(4).blocksAcknowledged, 2);
        QCOMPARE(bench.campaign.outcome(4).endSent, true);
        QCOMPARE(bench.outline().count(QStringLiteral("check 4")),
                 1 + std::min(silentChecks + 1, FirmwareCampaign::ComeBackMs / 300 + 1));
        // The next clock is taken either way: clock 4 has left its loader.
        QCOMPARE(int(bench.campaign.outcome(1).kind), int(Kind::Updated));
    }

    // A failed transfer leaves its clock in the loader: no other clock goes into its loader until
    // that one is out, so the others are blocked; a retry sends it FirmwareEnter again without
    // a check (a clock in its loader answers none), which restarts its image.
    void failedClockIsRetriedBeforeAnyOther() {
        // Clock 1: block 0 taken, block 1 never (three silent sendings: two resends spent).
        Bench bench({"!", "", "", ""});
        const QByteArray image = testImage(100);
        bench.campaign.run({1, 2}, image, 1050);

        QCOMPARE(int(bench.campaign.outcome(1).kind), int(Kind::Failed));
        QCOMPARE(bench.campaign.outcome(1).blocksAcknowledged, 1);
        QCOMPARE(bench.campaign.outcome(1).blocks, 2);
        QCOMPARE(int(bench.campaign.outcome(2).kind), int(Kind::Blocked));
        QCOMPARE(bench.campaign.clockInLoader(), 1);
        QCOMPARE(bench.outline(), (QStringList{"check 1", "enter 1"}));

        // Started again with clock 1 after clock 2: clock 1 first, unchecked; then clock 2.
        bench.prompts.shown.clear();
        bench.campaign.run({2, 1}, image, 1050);
        QCOMPARE(bench.outline(),
                 (QStringList{"enter 1", "end", "check 1", "check 2", "enter 2", "end", "check 2"}));
        QCOMPARE(int(bench.campaign.outcome(1).kind), int(Kind::Updated));
        QCOMPARE(int(bench.campaign.outcome(2).kind), int(Kind::Updated));
        QCOMPARE(bench.campaign.clockInLoader(), 0);
        QCOMPARE(bench.line.taken.size(), 2); // the loader took both blocks
        QCOMPARE(bench.campaign.summary(),
                 QStringLiteral("Zegar nr 1: zaktualizowany, odpowiada po aktualizacji.\n"
                                "Zegar nr 2: zaktualizowany, odpowiada po aktualizacji."));
    }

    // The line goes during clock 2's transfer: nothing more is sent, clock 3 is not reached, and
    // each clock's outcome says where it stands; polling stays off (the console is disconnected).
    // Retried once the console is connected again, clock 2 gets its image anew.
    void lostLineStopsEverything() {
        Bench bench;
        int blocksSent = 0;
        bench.connected = [&] { return blocksSent < 2 + 2; }; // gone once clock 2's block 1 went
        auto hooks = bench.hooks();
        hooks.transfer.send = [&, inner = hooks.transfer.send](quint8 address, const QByteArray& payload) {
            QVERIFY2(!bench.connected || bench.connected(), "sent on a lost line");
            if (address == bus::FirmwareBlockAddress)
                ++blocksSent;
            inner(address, payload);
        };
        FirmwareCampaign campaign(bench.state, hooks);
        campaign.run({1, 2, 3}, testImage(100), 1050);

        QCOMPARE(int(campaign.outcome(1).kind), int(Kind::Updated));
        QCOMPARE(int(campaign.outcome(2).kind), int(Kind::LineLost));
        QCOMPARE(campaign.outcome(2).blocksAcknowledged, 1);
        QCOMPARE(int(campaign.outcome(3).kind), int(Kind::NotReached));
        QVERIFY(campaign.lineLost());
        QCOMPARE(campaign.clockInLoader(), 2);
        QCOMPARE(int(bench.state.PollingEnabled), 0);
        QVERIFY(bench.outline().indexOf(QStringLiteral("check 3")) < 0);
        QCOMPARE(bench.outline(),
                 (QStringList{"check 1", "enter 1", "end", "check 1", "check 2", "enter 2"})); // no box
        QCOMPARE(campaign.summary(),
                 QStringLiteral("Zegar nr 1: zaktualizowany, odpowiada po aktualizacji.\n"
                                "Zegar nr 2: przerwana, utracono połączenie z portem COM; zegar potwierdził "
                                "bloki: 1 z 2; czeka w trybie ładowania, można ponowić.\n"
                                "Zegar nr 3: nie rozpoczęto, utracono połączenie z portem COM; nic nie "
                                "wysłano."));
        // In the event log: the start, each clock's outcome as it came, and the summary.
        QStringList texts;
        for (const LogEntry& entry : log->entries())
            texts << entry.text;
        QCOMPARE(texts.size(), 6);
        QVERIFY(texts.first().startsWith(QStringLiteral("Aktualizacja firmware zegarów nr 1, 2, 3 z pliku")));
        QVERIFY(
            texts.last().startsWith(QStringLiteral("Aktualizacja firmware zegarów zakończona: Zegar nr 1:")));

        // Connected again: the retry takes clock 2 without a check and loads it whole.
        blocksSent = -100;
        bench.prompts.shown.clear();
        campaign.retry(2, testImage(100), 1050);
        QCOMPARE(bench.outline(), (QStringList{"enter 2", "end", "check 2"}));
        QCOMPARE(int(campaign.outcome(2).kind), int(Kind::Updated));
        QCOMPARE(int(campaign.outcome(3).kind), int(Kind::NotReached)); // kept
        QCOMPARE(campaign.clockInLoader(), 0);
    }

    // A send that fails otherwise than by a lost line is let out to the failure handler; the
    // campaign still ends: its summary logged, polling as it was, the clock known in its loader.
    void failedSendEndsTheCampaign() {
        Bench bench;
        auto hooks = bench.hooks();
        hooks.transfer.send = [inner = hooks.transfer.send](quint8 address, const QByteArray& payload) {
            if (address == bus::FirmwareBlockAddress && payload.at(0) == 1)
                throw std::runtime_error("port write failed");
            inner(address, payload);
        };
        FirmwareCampaign campaign(bench.state, hooks);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, campaign.run({1, 2}, testImage(100), 1050));
        QCOMPARE(int(bench.state.PollingEnabled), 1);
        QCOMPARE(campaign.clockInLoader(), 1);
        QCOMPARE(log->entries().last().text,
                 QStringLiteral(
                     "Aktualizacja firmware zegarów zakończona: Zegar nr 1: przerwana błędem portu COM; "
                     "zegar potwierdził bloki: 1 z 2; czeka w trybie ładowania, można ponowić. Zegar "
                     "nr 2: nie rozpoczęto."));
    }

    // A campaign started on a disconnected console sends nothing at all.
    void nothingWhileDisconnected() {
        Bench bench;
        bench.connected = [] { return false; };
        FirmwareCampaign campaign(bench.state, bench.hooks());
        campaign.run({1, 2}, testImage(100), 1050);
        QCOMPARE(bench.prompts.shown, QStringList{});
        QCOMPARE(int(campaign.outcome(1).kind), int(Kind::NotReached));
        QCOMPARE(int(campaign.outcome(2).kind), int(Kind::NotReached));
        QCOMPARE(int(bench.state.PollingEnabled), 0);
    }

    void outcomeTexts_data() {
        QTest::addColumn<CampaignOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("low supply")
            << CampaignOutcome{Kind::SkippedLowVoltage, 950, 0, 0, false, false, {}}
            << "Zegar nr 2: pominięty, napięcie zasilania 9,50 V nie przekracza progu "
               "10,50 V; nic nie wysłano.";
        QTest::newRow("failed at a block")
            << CampaignOutcome{Kind::Failed, 1200, 37, 128, true, false, {}}
            << "Zegar nr 2: nieudana, brak potwierdzenia bloku 38 z 128; czeka w "
               "trybie ładowania, można ponowić.";
        QTest::newRow("two clocks answering")
            << CampaignOutcome{Kind::SkippedNoAnswer,          1200, 0, 0, false, false,
                               QStringLiteral("kilka zegarów")}
            << "Zegar nr 2: pominięty, nie odpowiada poprawnie na swoim adresie (kilka zegarów); nic nie "
               "wysłano.";
        QTest::newRow("did not come back")
            << CampaignOutcome{Kind::DidNotComeBack, 1200, 128, 128, true, true, {}}
            << "Zegar nr 2: nie wrócił: wszystkie bloki potwierdzone, ale po "
               "aktualizacji nie odpowiada na swoim adresie.";
        QTest::newRow("line lost after the end")
            << CampaignOutcome{Kind::LineLost, 1200, 128, 128, true, true, {}}
            << "Zegar nr 2: utracono połączenie z portem COM po wysłaniu "
               "całego obrazu; nie sprawdzono, czy zegar wrócił.";
    }
    void outcomeTexts() {
        QFETCH(CampaignOutcome, outcome);
        QFETCH(QString, text);
        QCOMPARE(campaignOutcomeText(2, outcome, 1050), text);
    }
};

CZAS_TEST_MAIN(TstFirmwareCampaign)
#include "tst_firmwarecampaign.moc"
