#pragma once

#include "link/consolestate.h"
#include "maintenance/clockprobe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the service window ("Serwis") decides, as plain code: the scan's table, the polls that make
// a display blink, whether an address is taken, and the words for what a check after an address
// change found.

// The scan's columns, and one row per address as the table shows it.
enum ScanColumn {
    ScanAddressColumn,
    ScanNameColumn,
    ScanStateColumn,
    ScanRepliesColumn,
    ScanVoltageColumn,
    ScanReplyTimeColumn,
    ScanShownTimeColumn,
};
QStringList scanColumns();
// `name`: the name of the panel that serves the address.
QStringList scanRow(const ProbeResult& result, const QString& name);
// One line for the event log: "1: odpowiada, 12,00 V, 6,1 ms; 2: brak odpowiedzi; ...".
QString scanSummary(const PerClock<ProbeResult>& results);

// Something answered at the address: one clock or more, garbled or not.
bool somethingAnswers(const ProbeResult& result);

// The display blinks BlinkCount times, off and on BlinkHalfPeriodMs each, then the clock gets its
// panel's settings again: long enough to be seen across a hall, short enough to wait for.
constexpr int BlinkCount = 3;
constexpr int BlinkHalfPeriodMs = 500;
QList<ProbePoll> blinkPolls(int clock);

// A clock moved onto an address is checked this long after the change went out: the clock takes
// its new address at once, a moment for it all the same.
constexpr int AfterAddressChangeMs = 500;

// Why moving a clock onto `target` needs the installer's word: something answered there in the
// last scan (`scanned`, when one ran) or answers now (`now`). None: the address is free.
std::optional<QString> targetTaken(int target, const std::optional<PerClock<ProbeResult>>& scanned,
                                   const ProbeResult& now);

// What the check after moving a clock from `from` to `to` found, in the operator's words; `moved`
// tells whether it is the outcome hoped for (answers at `to`, nothing at `from`).
struct MoveOutcome {
    bool moved = false;
    QString text;
};
MoveOutcome moveOutcome(int from, int to, const ProbeResult& atFrom, const ProbeResult& atTo);

// The plain answer about a clock left in its firmware loader.
QString loaderText();
