/*
 * Turns probe results into the service window's text and decisions: table rows and a log line
 * built from the same replies cell, the poll list that makes a display blink, whether a target
 * address is already taken, and the words for what was found after an address change. None of
 * these functions keeps state. Each reads ProbeResult fields and the verdict that probeVerdict
 * gives, and returns text, a list or a flag for the window to show or act on.
 */
#include "maintenance/servicescan.h"

QStringList scanColumns() {
    return {QStringLiteral("Adres"),
            QStringLiteral("Panel"),
            QStringLiteral("Stan"),
            QStringLiteral("Odpowiedzi"),
            QStringLiteral("Napięcie zasilania"),
            QStringLiteral("Czas odpowiedzi (mediana)"),
            QStringLiteral("Wyświetlany czas")};
}

namespace {

// "3 z 3", "0 z 3", "1 z 3, podwójne 2", "0 z 3, zniekształcone 3".
QString repliesCell(const ProbeResult& result) {
    // An address with no polls at all shows a dash, not a count of zero replies.
    if (result.polls == 0)
        return QStringLiteral("—");
    QString cell = QStringLiteral("%1 z %2").arg(result.answered).arg(result.polls);
    // Doubled and garbled counts are added only when above zero, doubled first: answered 1, polls
    // 3, doubled 2, garbled 0 gives "1 z 3, podwójne 2".
    if (result.doubled > 0)
        cell += QStringLiteral(", podwójne %1").arg(result.doubled);
    if (result.garbled > 0)
        cell += QStringLiteral(", zniekształcone %1").arg(result.garbled);
    return cell;
}

} // namespace

// The cells follow ScanColumn order. The shown-time cell falls back to the dash when the result
// holds no decoded status, since status is optional.
QStringList scanRow(const ProbeResult& result, const QString& name) {
    const QString none = QStringLiteral("—");
    return {QString::number(result.clock),
            name,
            probeVerdictText(probeVerdict(result)),
            repliesCell(result),
            replyVoltageText(result.status),
            replyTimeText(result.medianReplyNanos()),
            result.status ? result.status->timeText : none};
}

QString scanSummary(const PerClock<ProbeResult>& results) {
    QStringList parts;
    // Addresses run 1..ClockCount and the results are indexed by address. An address with no polls
    // is left out of the line, so it lists only the addresses that were polled.
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const ProbeResult& result = results[clock];
        if (result.polls == 0)
            continue;
        QString part = QStringLiteral("%1: %2 (%3)")
                           .arg(clock)
                           .arg(probeVerdictText(probeVerdict(result)), repliesCell(result));
        // Voltage and median reply time are added only when a status was decoded; otherwise the
        // part ends after the replies cell.
        if (result.status)
            part += QStringLiteral(", %1, %2")
                        .arg(replyVoltageText(result.status), replyTimeText(result.medianReplyNanos()));
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// True when at least one poll got something back, clean, doubled or garbled: polls 3 with silent 3
// is false, silent 2 is true.
bool somethingAnswers(const ProbeResult& result) {
    return result.polls > result.silent;
}

QList<ProbePoll> blinkPolls(int clock) {
    QList<ProbePoll> polls;
    // Each blink is an off poll then an on poll. The first off poll goes with no gap and every
    // later poll waits BlinkHalfPeriodMs, so 3 blinks give 7 polls with 6 × 500 = 3000 ms of gaps.
    for (int blink = 0; blink < BlinkCount; ++blink) {
        polls.append({clock, ConsoleState::DisplayOff, blink == 0 ? 0 : BlinkHalfPeriodMs});
        polls.append({clock, ConsoleState::DisplayOn, BlinkHalfPeriodMs});
    }
    // Back to what the panel says, display-off box included.
    polls.append({clock, ConsoleState::PanelDisplay, BlinkHalfPeriodMs});
    return polls;
}

std::optional<QString> targetTaken(int target, const std::optional<PerClock<ProbeResult>>& scanned,
                                   const ProbeResult& now) {
    // A clock answering now is reported first. The last scan counts only when the address is
    // silent now, so a clock seen there before still blocks the move.
    if (somethingAnswers(now))
        return QStringLiteral("Pod adresem %1 odpowiada teraz zegar (%2).")
            .arg(target)
            .arg(probeVerdictText(probeVerdict(now)));
    // `scanned` is empty until a scan has been kept; then only the check just made decides.
    if (scanned && somethingAnswers((*scanned)[target]))
        return QStringLiteral(
                   "Pod adresem %1 odpowiadał zegar w ostatnim skanowaniu (%2), choć teraz milczy.")
            .arg(target)
            .arg(probeVerdictText(probeVerdict((*scanned)[target])));
    return std::nullopt;
}

MoveOutcome moveOutcome(int from, int to, const ProbeResult& atFrom, const ProbeResult& atTo) {
    // The new address must give a clean answer (verdict Answers), while anything at all at the old
    // address counts against the move.
    const bool atNew = probeVerdict(atTo) == ProbeVerdict::Answers;
    const bool atOld = somethingAnswers(atFrom);
    MoveOutcome outcome;
    outcome.moved = atNew && !atOld;
    // The cases are tried in order: moved; nothing at the new address while the old still answers;
    // nothing at either; something at the new address that is not a clean answer; and last, a
    // clean answer at the new address with something still at the old one.
    if (outcome.moved)
        outcome.text =
            QStringLiteral("Zegar odpowiada pod adresem %1, pod adresem %2 już nie.").arg(to).arg(from);
    else if (!somethingAnswers(atTo) && atOld)
        outcome.text =
            QStringLiteral("Zegar nadal odpowiada pod adresem %1, pod adresem %2 nic nie odpowiada: "
                           "adres nie został zmieniony.")
                .arg(from)
                .arg(to);
    else if (!somethingAnswers(atTo))
        outcome.text =
            QStringLiteral("Ani pod adresem %1, ani pod adresem %2 nic nie odpowiada.").arg(from).arg(to);
    else if (!atNew)
        outcome.text = QStringLiteral("Pod adresem %1: %2. Pod adresem %3: %4.")
                           .arg(to)
                           .arg(probeVerdictText(probeVerdict(atTo)))
                           .arg(from)
                           .arg(probeVerdictText(probeVerdict(atFrom)));
    else
        outcome.text =
            QStringLiteral("Zegar odpowiada pod adresem %1, ale pod adresem %2 też coś odpowiada (%3).")
                .arg(to)
                .arg(from)
                .arg(probeVerdictText(probeVerdict(atFrom)));
    return outcome;
}

// Text only: the loader answers only a firmware block, which the console does not send to check,
// so this answer is all the window gives.
QString loaderText() {
    return QStringLiteral(
        "Zegara w programie ładującym nie da się bezpiecznie rozpoznać. Program ładujący nie odpowiada "
        "na odpytywanie; odpowiada („!”) tylko na blok firmware, a taki blok zapisuje pamięć zegara, "
        "więc konsola go nie wysyła, żeby tylko sprawdzić. Adres bez odpowiedzi oznacza więc: brak "
        "zegara, zegar bez zasilania lub odłączony, albo zegar w programie ładującym po przerwanej "
        "aktualizacji. Taki zegar przywraca ponowna aktualizacja firmware pod jego adresem; jego "
        "wyświetlacz zwykle nie pokazuje wtedy czasu.");
}
