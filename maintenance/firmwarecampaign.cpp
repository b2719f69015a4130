/*
 * Updates the firmware of a list of clocks one at a time and turns each clock's result into one
 * line for the operator. run or retry fixes the order and calls take, which brackets the loop with
 * begin and end (polling paused, then restored unless the line went). Per clock, take marks it
 * NotReached after a lost line, Blocked while another clock waits in its loader, or hands it to
 * turn. turn checks the clock, runs a FirmwareTransfer, then polls until the clock answers or
 * ComeBackMs passes. Every outcome goes through set, while inLoader_ and lineLost_ carry state
 * across turns and retries.
 */
#include "maintenance/firmwarecampaign.h"

#include "bus/messages.h"
#include "bus/status.h"
#include "eventlog/eventlog.h"

#include <QDir>
#include <QScopeGuard>
#include <QStringList>

// Each kind gives one sentence after the "Zegar nr N: " head. LineLost and PortFailure choose
// their wording from enterSent and endSent, because only Enter sent without End leaves a clock
// waiting in its loader. Example: Failed with 3 of 10 blocks acknowledged reports block 4 of 10,
// the first one that went unacknowledged.
QString campaignOutcomeText(int clock, const CampaignOutcome& outcome, quint32 thresholdVolts100) {
    using Kind = CampaignOutcome::Kind;
    const QString head = QStringLiteral("Zegar nr %1: ").arg(clock);
    const QString blocks = QStringLiteral("zegar potwierdził bloki: %1 z %2")
                               .arg(outcome.blocksAcknowledged)
                               .arg(outcome.blocks);
    const QString waits = QStringLiteral("czeka w trybie ładowania, można ponowić.");
    switch (outcome.kind) {
    case Kind::NotRun:
        return head + QStringLiteral("nie rozpoczęto.");
    case Kind::Updated:
        return head + QStringLiteral("zaktualizowany, odpowiada po aktualizacji.");
    case Kind::SkippedNoAnswer:
        return head + QStringLiteral("pominięty, nie odpowiada poprawnie na swoim adresie") +
               (outcome.problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(outcome.problem)) +
               QStringLiteral("; nic nie wysłano.");
    case Kind::SkippedLowVoltage:
        return head +
               QStringLiteral("pominięty, napięcie zasilania %1 nie przekracza progu %2; nic nie wysłano.")
                   .arg(bus::voltageText(outcome.volts100), bus::voltageText(thresholdVolts100));
    case Kind::Failed:
        return head +
               QStringLiteral("nieudana, brak potwierdzenia bloku %1 z %2; ")
                   .arg(outcome.blocksAcknowledged + 1)
                   .arg(outcome.blocks) +
               waits;
    case Kind::DidNotComeBack:
        return head + QStringLiteral("nie wrócił: wszystkie bloki potwierdzone, ale po aktualizacji nie "
                                     "odpowiada na swoim adresie.");
    case Kind::LineLost:
        if (!outcome.enterSent)
            return head + QStringLiteral("utracono połączenie z portem COM; nic nie wysłano.");
        if (outcome.endSent)
            return head + QStringLiteral("utracono połączenie z portem COM po wysłaniu całego obrazu; nie "
                                         "sprawdzono, czy zegar wrócił.");
        // Enter went out but End did not, so the clock is left in its loader and the text offers a
        // retry.
        return head + QStringLiteral("przerwana, utracono połączenie z portem COM; ") + blocks +
               QStringLiteral("; ") + waits;
    case Kind::NotReached:
        return head + QStringLiteral("nie rozpoczęto, utracono połączenie z portem COM; nic nie wysłano.");
    case Kind::PortFailure:
        // The retry hint appears only when the clock was left in its loader; otherwise the
        // sentence just ends with a full stop.
        return head + QStringLiteral("przerwana błędem portu COM; ") + blocks +
               (outcome.enterSent && !outcome.endSent ? QStringLiteral("; ") + waits : QStringLiteral("."));
    case Kind::Blocked:
        return head + QStringLiteral("nie rozpoczęto: inny zegar czeka w trybie ładowania; nic nie wysłano.");
    }
    // Reached only if kind holds a value outside the listed enumerators.
    return head;
}

FirmwareCampaign::FirmwareCampaign(ConsoleState& state, Hooks hooks)
    : state_(state), hooks_(std::move(hooks)) {
    // The campaign warns once and reports every clock's outcome itself.
    hooks_.transfer.boxes = false;
}

// Returns the lowest-numbered clock marked in inLoader_, or 0 for none; clock numbers start at 1,
// so 0 cannot name a clock. take lets no other clock start while one is marked.
int FirmwareCampaign::clockInLoader() const {
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        if (inLoader_[clock])
            return clock;
    return 0;
}

bool FirmwareCampaign::connected() const {
    // With no connected hook given, the console counts as connected.
    return !hooks_.transfer.connected || hooks_.transfer.connected();
}

void FirmwareCampaign::log(const QString& text) const {
    eventLog().add(EventKind::FirmwareUpdate, text);
}

// Every outcome change passes through here so that outcomes_ and the changed hook stay in step.
// The hook fires even when the outcome is unchanged, which the panel relies on to reset its gauge
// at each turn.
void FirmwareCampaign::set(int clock, const CampaignOutcome& outcome) {
    outcomes_[clock] = outcome;
    if (hooks_.changed)
        hooks_.changed(clock, outcome);
}

// take pairs each begin with exactly one end through a scope guard, so pollingBefore_ holds the
// setting from before the campaign.
void FirmwareCampaign::begin(const QList<int>& clocks, quint32 thresholdVolts100) {
    threshold_ = thresholdVolts100;
    lineLost_ = false;
    // The campaign is the only traffic on the bus meanwhile.
    pollingBefore_ = state_.PollingEnabled;
    state_.PollingEnabled = 0;
    QStringList numbers;
    for (int clock : clocks)
        numbers << QString::number(clock);
    log(QStringLiteral("Aktualizacja firmware zegarów nr %1 z pliku %2: rozpoczęta, próg napięcia %3.")
            .arg(numbers.join(QStringLiteral(", ")), QDir::toNativeSeparators(source_),
                 bus::voltageText(thresholdVolts100)));
}

void FirmwareCampaign::end() {
    // A lost line has disconnected the console, which then neither polls nor sends.
    state_.PollingEnabled = connected() ? pollingBefore_ : 0;
    // The summary's lines are joined with spaces so the whole campaign is one event log entry.
    log(QStringLiteral("Aktualizacja firmware zegarów zakończona: ") + summary().replace('\n', ' '));
}

void FirmwareCampaign::run(const QList<int>& clocks, const QByteArray& image, quint32 thresholdVolts100) {
    // Example: clocks {1, 3, 4} with clock 3 waiting gives the order {3, 1, 4}. When nothing
    // waits, removeAll(0) finds nothing, so nothing is prepended.
    QList<int> order = clocks;
    // A clock waiting in its loader goes first: until it is out, no other may go in.
    if (const int waiting = clockInLoader(); order.removeAll(waiting) > 0)
        order.prepend(waiting);
    clocks_ = order;
    // Resets each listed clock to NotRun so no earlier result shows; summary lists only clocks_,
    // so unlisted clocks' old outcomes stay out of it.
    for (int clock : order)
        set(clock, {});
    take(order, image, thresholdVolts100);
}

// The clock is appended to clocks_ only if it is new, so summary lists it once; turn replaces only
// this clock's outcome.
void FirmwareCampaign::retry(int clock, const QByteArray& image, quint32 thresholdVolts100) {
    if (!clocks_.contains(clock))
        clocks_.append(clock);
    take({clock}, image, thresholdVolts100);
}

void FirmwareCampaign::take(const QList<int>& order, const QByteArray& image, quint32 thresholdVolts100) {
    begin(order, thresholdVolts100);
    // Also when a send fails otherwise than by a lost line (the failure handler reports it): the
    // summary says how far the campaign got, and polling is as it was.
    const auto ended = qScopeGuard([this] { end(); });
    for (int clock : order) {
        // Once the line has gone, every remaining clock is NotReached, even if the console
        // reconnects before the loop ends.
        if (lineLost_ || !connected()) {
            lineLost_ = true;
            set(clock, CampaignOutcome::of(CampaignOutcome::Kind::NotReached));
        } else if (const int waiting = clockInLoader(); waiting != 0 && waiting != clock) {
            set(clock, CampaignOutcome::of(CampaignOutcome::Kind::Blocked));
        } else {
            turn(clock, image);
        }
    }
}

// Publishing a fresh NotRun first tells the changed hook that this clock's turn has begun.
void FirmwareCampaign::turn(int clock, const QByteArray& image) {
    using Kind = CampaignOutcome::Kind;
    CampaignOutcome outcome;
    set(clock, outcome);

    // Before: a clock in its loader answers no polls, and is known to be there.
    if (!inLoader_[clock]) {
        // check may lose the line, so connected is tested before its answer is used.
        const ClockLook before = hooks_.check(clock, LookPurpose::Before);
        if (!connected()) {
            lineLost_ = true;
            outcome.kind = Kind::LineLost;
            set(clock, outcome);
            log(campaignOutcomeText(clock, outcome, threshold_));
            return;
        }
        outcome.volts100 = before.volts100;
        outcome.problem = before.problem;
        // The threshold is strict. With 1050, a supply of 1050 is skipped and 1051 is sent. A
        // clock that did not answer is SkippedNoAnswer whatever its voltage.
        if (!before.answered || before.volts100 <= threshold_) {
            outcome.kind = before.answered ? Kind::SkippedLowVoltage : Kind::SkippedNoAnswer;
            set(clock, outcome);
            log(campaignOutcomeText(clock, outcome, threshold_));
            return;
        }
    }

    log(QStringLiteral("Zegar nr %1: aktualizacja rozpoczęta, bloków: %2.")
            .arg(clock)
            .arg(bus::firmwareBlockCount(int(image.size()))));
    // A new transfer per clock, built from hooks_.transfer with its boxes turned off in the
    // constructor.
    FirmwareTransfer transfer(state_, hooks_.transfer);
    bool loaded = false;
    try {
        loaded = transfer.run(clock, image);
    } catch (...) {
        // A send that failed otherwise than by a lost line: the failure handler says why.
        inLoader_[clock] = transfer.enterSent() && !transfer.endSent();
        outcome.kind = Kind::PortFailure;
        outcome.blocks = transfer.blocks();
        outcome.blocksAcknowledged = transfer.blocksAcknowledged();
        outcome.enterSent = transfer.enterSent();
        outcome.endSent = transfer.endSent();
        set(clock, outcome);
        log(campaignOutcomeText(clock, outcome, threshold_));
        throw;
    }
    // A transfer that finished or never sent Enter clears the mark. Only Enter without End leaves
    // the clock marked for a retry.
    inLoader_[clock] = transfer.enterSent() && !transfer.endSent();
    outcome.blocks = transfer.blocks();
    outcome.blocksAcknowledged = transfer.blocksAcknowledged();
    outcome.enterSent = transfer.enterSent();
    outcome.endSent = transfer.endSent();
    if (transfer.lineLost()) {
        lineLost_ = true;
        outcome.kind = Kind::LineLost;
    } else if (!loaded) {
        outcome.kind = Kind::Failed;
    } else {
        // After: the clock restarts from its new image and must answer again.
        outcome.kind = Kind::DidNotComeBack;
        // The factor 1'000'000 turns milliseconds into now()'s unit: 5000 ms becomes
        // 5,000,000,000.
        const qint64 deadline = hooks_.transfer.now() + qint64(ComeBackMs) * 1'000'000;
        // A do-while, so the clock is looked at least once even if the deadline has already
        // passed; a partial answer (answeredSome) also counts as having come back.
        do {
            if (!connected()) {
                lineLost_ = true;
                outcome.kind = Kind::LineLost;
                break;
            }
            if (const ClockLook after = hooks_.check(clock, LookPurpose::After);
                after.answered || after.answeredSome) {
                outcome.kind = Kind::Updated;
                break;
            }
        } while (hooks_.transfer.now() < deadline);
    }
    set(clock, outcome);
    log(campaignOutcomeText(clock, outcome, threshold_));
}

// Lines follow clocks_, the last run's order plus any clocks added by retries.
QString FirmwareCampaign::summary() const {
    QStringList lines;
    for (int clock : clocks_)
        lines << campaignOutcomeText(clock, outcomes_[clock], threshold_);
    return lines.join(QLatin1Char('\n'));
}
