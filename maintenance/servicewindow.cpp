/*
 * Builds the service window, whose tabs scan every address, blink a chosen display and move a
 * clock from one address to another, with room for a task tab added from outside. Each job
 * disables the job buttons, hands a poll list to the ProbeRunner, and ends in probeFinished, which
 * picks the finishing method by job_; progress signals redraw the table only during a scan. An
 * address change runs in three steps: CheckTarget probes both addresses, the AddressChange frame
 * goes out under Job::Move, and CheckMove probes them again. Polling is paused from construction
 * until done(), which first stops the runner and then resumes polling for a connected console.
 */
#include "maintenance/servicewindow.h"

#include "bus/clocks.h"
#include "bus/messages.h"
#include "bus/status.h"
#include "eventlog/eventlog.h"
#include "link/timing.h"
#include "maintenance/servicescan.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

// Complete gives an empty string, so callers can append the result to a status text in every case.
// The last return covers a value outside the enum.
QString probeEndText(ProbeEnd end) {
    switch (end) {
    case ProbeEnd::Complete:
        return {};
    case ProbeEnd::Disconnected:
        return QStringLiteral("Przerwano: konsola została rozłączona.");
    case ProbeEnd::TooLong:
        return QStringLiteral("Przerwano: odpytywanie trwało za długo.");
    case ProbeEnd::Stopped:
        return QStringLiteral("Przerwano.");
    }
    return {};
}

ServiceWindow::ServiceWindow(Console console, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      console_(std::move(console)), pause_(console_.state, console_.connected),
      runner_(console_.bus, console_.state, console_.connected) {
    setObjectName(QStringLiteral("ServiceWindow"));
    setWindowTitle(QStringLiteral("Serwis"));
    setFont(uiFont(8));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(buildScanTab(), QStringLiteral("Skanowanie"));
    tabs_->addTab(buildAddressTab(), QStringLiteral("Adres"));
    auto* closeButton = new QPushButton(QStringLiteral("Zamknij"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QPushButton::clicked, this, &ServiceWindow::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);
    // The window takes the size of what it shows: the table as wide as its columns.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only a scan redraws the table as it goes; blinking and the address checks leave the last
    // scan's text in it.
    connect(&runner_, &ProbeRunner::progressed, this, [this] {
        if (job_ == Job::Scan)
            showScan();
    });
    connect(&runner_, &ProbeRunner::finished, this, &ServiceWindow::probeFinished);
    // Polling stops as soon as the window exists, so its polls are the only traffic on the bus;
    // done() resumes it.
    pause_.begin();
}

ServiceWindow::~ServiceWindow() = default;

QWidget* ServiceWindow::buildScanTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("scanTab"));
    auto* intro =
        new QLabel(QStringLiteral("Każdy adres od 1 do %1 dostaje %2 zwykłe odpytania ustawień z panelu.")
                       .arg(bus::ClockCount)
                       .arg(ProbePollsPerAddress),
                   tab);
    // One row per address, row = address − 1. Every cell gets an item here, filled from an empty
    // result, because showScan and moveChecked later call item(...)->setText on them.
    scanTable_ = new QTableWidget(bus::ClockCount, scanColumns().size(), tab);
    scanTable_->setObjectName(QStringLiteral("scanTable"));
    scanTable_->setHorizontalHeaderLabels(scanColumns());
    scanTable_->verticalHeader()->hide();
    scanTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    scanTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    scanTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        ProbeResult none;
        none.clock = clock;
        const QStringList cells = scanRow(none, panelName(clock));
        for (int column = 0; column < cells.size(); ++column)
            scanTable_->setItem(clock - 1, column, new QTableWidgetItem(cells[column]));
    }
    // Rows are the font height plus 6 px, and the table is made exactly tall enough for the
    // header, ClockCount rows and both frame edges, so it never scrolls vertically.
    scanTable_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    scanTable_->setFixedHeight(scanTable_->horizontalHeader()->sizeHint().height() +
                               bus::ClockCount * scanTable_->verticalHeader()->defaultSectionSize() +
                               2 * scanTable_->frameWidth());
    // Row 0 is current from the start, so Identify has an address (1) before the operator picks
    // one.
    scanTable_->selectRow(0);
    // The column widths depend on the headings and row height set above, so they are fitted after
    // them.
    fitColumns();

    scanButton_ = new QPushButton(QStringLiteral("Skanuj"), tab);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    identifyButton_ = new QPushButton(QStringLiteral("Identyfikuj (mruganie)"), tab);
    identifyButton_->setObjectName(QStringLiteral("identifyButton"));
    identifyButton_->setToolTip(
        QStringLiteral(
            "Wyświetlacz pod adresem wybranym w tabeli gaśnie i zapala się %1 razy, potem wraca do "
            "ustawień z panelu.")
            .arg(BlinkCount));
    loaderButton_ = new QPushButton(QStringLiteral("Zegar w programie ładującym?"), tab);
    loaderButton_->setObjectName(QStringLiteral("loaderButton"));
    scanStatus_ = new QLabel(tab);
    scanStatus_->setObjectName(QStringLiteral("scanStatus"));
    scanStatus_->setWordWrap(true);
    connect(scanButton_, &QPushButton::clicked, this, &ServiceWindow::scan);
    connect(identifyButton_, &QPushButton::clicked, this, &ServiceWindow::identify);
    connect(loaderButton_, &QPushButton::clicked, this, &ServiceWindow::lookForLoader);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scanButton_);
    buttons->addWidget(identifyButton_);
    buttons->addWidget(loaderButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(intro);
    layout->addWidget(scanTable_);
    layout->addLayout(buttons);
    layout->addWidget(scanStatus_);
    layout->addStretch();
    return tab;
}

QWidget* ServiceWindow::buildAddressTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("addressTab"));
    // The list index is address − 1 and `chosen` is an address, so the lists start on 1 and 2.
    const auto addressList = [tab](const QString& name, int chosen) {
        auto* list = new QComboBox(tab);
        list->setObjectName(name);
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            list->addItem(QString::number(clock));
        list->setCurrentIndex(chosen - 1);
        return list;
    };
    fromAddress_ = addressList(QStringLiteral("fromAddress"), 1);
    toAddress_ = addressList(QStringLiteral("toAddress"), 2);
    allowTaken_ = new QCheckBox(QStringLiteral("Zezwól na adres, pod którym odpowiada już zegar"), tab);
    allowTaken_->setObjectName(QStringLiteral("allowTaken"));
    changeButton_ = new QPushButton(QStringLiteral("Zmień adres"), tab);
    changeButton_->setObjectName(QStringLiteral("changeButton"));
    addressStatus_ = new QLabel(tab);
    addressStatus_->setObjectName(QStringLiteral("addressStatus"));
    addressStatus_->setWordWrap(true);
    connect(changeButton_, &QPushButton::clicked, this, &ServiceWindow::changeAddress);

    auto* intro =
        new QLabel(QStringLiteral("Przed zmianą konsola sprawdza, czy pod nowym adresem nie odpowiada "
                                  "już zegar; po zmianie sprawdza, gdzie zegar odpowiada."),
                   tab);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(QStringLiteral("Aktualny adres"), fromAddress_);
    form->addRow(QStringLiteral("Nowy adres"), toAddress_);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(allowTaken_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(changeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(addressStatus_);
    layout->addStretch();
    return tab;
}

void ServiceWindow::showEvent(QShowEvent* event) {
    centreOnOwner(this);
    QDialog::showEvent(event);
}

QString ServiceWindow::panelName(int clock) const {
    // Without a name function the name cells stay empty.
    return console_.name ? console_.name(clock) : QString();
}

bool ServiceWindow::maySend() {
    return pause_.maySend(this);
}

// The three job buttons stay disabled until endJob; the loader button sends nothing and stays
// enabled. The status text is set before the runner starts.
void ServiceWindow::begin(Job job, QList<ProbePoll> polls, QLabel* status, const QString& text) {
    job_ = job;
    for (QPushButton* button : {scanButton_, identifyButton_, changeButton_})
        button->setEnabled(false);
    status->setText(text);
    runner_.start(std::move(polls));
}

// Resets job_ so a late finish from the runner is ignored, then tells listeners the window is
// idle.
void ServiceWindow::endJob() {
    job_ = Job::None;
    for (QPushButton* button : {scanButton_, identifyButton_, changeButton_})
        button->setEnabled(true);
    emit jobEnded();
}

// None and Move have nothing to finish: Move only marks the window while the AddressChange frame
// is sent.
void ServiceWindow::probeFinished(ProbeEnd end) {
    switch (job_) {
    case Job::None:
    case Job::Move:
        return;
    case Job::Scan:
        scanFinished(end);
        return;
    case Job::Identify:
        identifyFinished(end);
        return;
    case Job::CheckTarget:
        targetChecked(end);
        return;
    case Job::CheckMove:
        moveChecked(end);
        return;
    }
}

void ServiceWindow::scan() {
    if (isBusy())
        return;
    // The box saying nothing was sent comes from the pause; the log gets a line here.
    if (!maySend()) {
        eventLog().add(EventKind::Service,
                       QStringLiteral("Skanowanie: nic nie wysłano, konsola rozłączona."));
        return;
    }
    QList<int> every;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        every << clock;
    // Every address from 1 to ClockCount is probed; the table is redrawn from the new probe at
    // once, before the first progress signal.
    begin(Job::Scan, ClockProbe::scanPolls(every), scanStatus_, QStringLiteral("Skanuję adresy…"));
    showScan();
}

void ServiceWindow::showScan() {
    const ClockProbe* probe = runner_.probe();
    // No probe before the first job, so nothing to draw.
    if (!probe)
        return;
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const QStringList cells = scanRow(probe->result(clock), panelName(clock));
        for (int column = 0; column < cells.size(); ++column)
            scanTable_->item(clock - 1, column)->setText(cells[column]);
    }
}

void ServiceWindow::fitColumns() {
    // A row with the widest text each column can show, the panels' names apart: the columns are
    // sized once, so that the window keeps its size while a scan fills the table in.
    ProbeResult widest;
    // The widest row: the highest address, all polls doubled but one, one garbled, a reply time
    // one nanosecond short of MinFrameSpacingMs, the voltage text of 1000 marked low and a shown
    // time of "00:00".
    widest.clock = bus::ClockCount;
    widest.polls = ProbePollsPerAddress;
    widest.doubled = ProbePollsPerAddress - 1;
    widest.garbled = 1;
    widest.replyNanos = {qint64(MinFrameSpacingMs) * 1'000'000 - 1};
    widest.status = bus::ClockStatus{};
    widest.status->voltageText = bus::voltageText(1000);
    widest.status->lowVoltage = true;
    widest.status->timeText = QStringLiteral("00:00");
    QStringList texts = scanRow(widest, QString());
    // One result shows one verdict: the state cell is measured with the Intermittent wording here
    // and with SeveralClocks below, and the wider one wins.
    texts[ScanStateColumn] = probeVerdictText(ProbeVerdict::Intermittent);
    const QFontMetrics cell(scanTable_->font());
    // Some styles draw the column headings bold.
    QFont headingFont = scanTable_->horizontalHeader()->font();
    headingFont.setBold(true);
    const QFontMetrics heading(headingFont);
    // Per column: the style's focus frame margin plus one pixel on each side, and one space of the
    // cell font.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, scanTable_) + 1) +
                        cell.horizontalAdvance(QLatin1Char(' '));
    for (int column = 0; column < scanTable_->columnCount(); ++column) {
        int width = std::max(heading.horizontalAdvance(scanTable_->horizontalHeaderItem(column)->text()),
                             cell.horizontalAdvance(texts[column]));
        if (column == ScanStateColumn)
            width = std::max(width, cell.horizontalAdvance(probeVerdictText(ProbeVerdict::SeveralClocks)));
        if (column == ScanNameColumn)
            for (int clock = 1; clock <= bus::ClockCount; ++clock)
                width = std::max(width, cell.horizontalAdvance(panelName(clock)));
        scanTable_->setColumnWidth(column, width + padding);
    }
    // The table is fixed to the sum of the column widths and both frame edges, so it shows no
    // horizontal scroll bar and the fixed-size layout takes its width from it.
    scanTable_->setFixedWidth(scanTable_->horizontalHeader()->length() + 2 * scanTable_->frameWidth());
}

// Only a complete scan replaces lastScan_, which the target check relies on; an incomplete one is
// shown and logged but leaves the earlier scan in force.
void ServiceWindow::scanFinished(ProbeEnd end) {
    showScan();
    const PerClock<ProbeResult>& results = runner_.probe()->results();
    if (end == ProbeEnd::Complete) {
        lastScan_ = results;
        int answering = 0;
        // Counts addresses where anything answered, clean or not, for the status line.
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            answering += somethingAnswers(results[clock]) ? 1 : 0;
        scanStatus_->setText(QStringLiteral("Skanowanie zakończone: odpowiada %1 z %2 adresów.")
                                 .arg(answering)
                                 .arg(bus::ClockCount));
        eventLog().add(EventKind::Service, QStringLiteral("Skanowanie: ") + scanSummary(results));
    } else {
        scanStatus_->setText(QStringLiteral("Skanowanie niepełne. ") + probeEndText(end));
        eventLog().add(EventKind::Service,
                       QStringLiteral("Skanowanie niepełne (%1): ").arg(probeEndText(end)) +
                           scanSummary(results));
    }
    endJob();
}

std::optional<int> ServiceWindow::chosenAddress() const {
    const int row = scanTable_->currentRow();
    // currentRow is −1 when no row is current; a valid row r stands for address r + 1.
    if (row < 0 || row >= bus::ClockCount)
        return std::nullopt;
    return row + 1;
}

void ServiceWindow::identify() {
    if (isBusy())
        return;
    const auto clock = chosenAddress();
    if (!clock) {
        showError(QStringLiteral("Wybierz adres w tabeli."), this);
        return;
    }
    if (!maySend()) {
        eventLog().add(
            EventKind::Service,
            QStringLiteral("Identyfikacja adresu %1: nic nie wysłano, konsola rozłączona.").arg(*clock));
        return;
    }
    // Kept for identifyFinished, which reads the result and names the address even if the
    // selection has moved while the display blinks.
    identifying_ = *clock;
    begin(Job::Identify, blinkPolls(*clock), scanStatus_,
          QStringLiteral("Wyświetlacz pod adresem %1 mruga…").arg(*clock));
}

void ServiceWindow::identifyFinished(ProbeEnd end) {
    const ProbeResult& result = runner_.probe()->result(identifying_);
    QString text;
    if (end == ProbeEnd::Complete) {
        text = QStringLiteral(
                   "Wyświetlacz pod adresem %1 zgasł i zapalił się %2 razy i wrócił do ustawień z panelu.")
                   .arg(identifying_)
                   .arg(BlinkCount);
        // The blink polls ran to the end, but no reply came, so the operator is told that no clock
        // there took them.
        if (!somethingAnswers(result))
            text += QStringLiteral(" Żaden zegar nie odpowiedział pod tym adresem.");
    } else {
        // Stopped half-way, the display may be off: one more poll with the panel's settings, which
        // the next tick sends, polling paused or resumed. Not while disconnected: nothing is sent.
        if (end != ProbeEnd::Disconnected && pause_.consoleConnected())
            console_.state.ServicePoll = {static_cast<quint8>(identifying_), ConsoleState::PanelDisplay};
        text = QStringLiteral("Identyfikacja adresu %1 przerwana. ").arg(identifying_) + probeEndText(end);
    }
    scanStatus_->setText(text);
    eventLog().add(EventKind::Service, QStringLiteral("Identyfikacja: ") + text);
    endJob();
}

void ServiceWindow::lookForLoader() {
    scanStatus_->setText(loaderText());
    showInformation(loaderText(), this);
}

void ServiceWindow::changeAddress() {
    if (isBusy())
        return;
    // Both lists are indexed from 0, so one is added to get the addresses.
    moveFrom_ = fromAddress_->currentIndex() + 1;
    moveTo_ = toAddress_->currentIndex() + 1;
    const QString change =
        QStringLiteral("Zmiana adresu zegara z %1 na %2 (Serwis)").arg(moveFrom_).arg(moveTo_);
    // The connection is checked before the same-address case, so a disconnected console logs a
    // refusal even for two equal addresses.
    if (!maySend()) {
        eventLog().add(EventKind::AddressChange,
                       change + QStringLiteral(": nic nie wysłano, utracono połączenie z portem COM."));
        return;
    }
    if (moveFrom_ == moveTo_) {
        addressStatus_->setText(QStringLiteral("Nowy adres jest taki sam jak aktualny: nic nie wysłano."));
        return;
    }
    // First step: probe both addresses without sending the change; targetChecked decides whether
    // the frame goes out.
    begin(Job::CheckTarget, ClockProbe::scanPolls({moveFrom_, moveTo_}), addressStatus_,
          QStringLiteral("Sprawdzam adresy %1 i %2…").arg(moveFrom_).arg(moveTo_));
}

void ServiceWindow::targetChecked(ProbeEnd end) {
    const QString change =
        QStringLiteral("Zmiana adresu zegara z %1 na %2 (Serwis)").arg(moveFrom_).arg(moveTo_);
    // An interrupted check sends nothing: without both results the target cannot be judged.
    if (end != ProbeEnd::Complete) {
        addressStatus_->setText(QStringLiteral("Nic nie wysłano. ") + probeEndText(end));
        eventLog().add(EventKind::AddressChange,
                       change + QStringLiteral(": nic nie wysłano, sprawdzenie adresów przerwane."));
        endJob();
        return;
    }
    const ClockProbe& probe = *runner_.probe();
    // The target counts as taken when it answers now or answered in the last kept scan, which a
    // complete scan or a checked move sets.
    const auto taken = targetTaken(moveTo_, lastScan_, probe.result(moveTo_));
    if (taken && !allowTaken_->isChecked()) {
        const QString refusal =
            *taken + QStringLiteral(" Zmiana adresu z %1 na %2 odrzucona: dwa zegary pod jednym adresem "
                                    "odpowiadają naraz i konsola nie odczyta żadnego z nich. Jeśli naprawdę "
                                    "tego chcesz, zaznacz „Zezwól na adres, pod którym odpowiada już zegar” "
                                    "i naciśnij „Zmień adres” jeszcze raz.")
                         .arg(moveFrom_)
                         .arg(moveTo_);
        addressStatus_->setText(refusal);
        eventLog().add(EventKind::AddressChange, change + QStringLiteral(": odmowa. ") + *taken);
        // The job ends before the modal warning, so the window is idle while the box is open and
        // nested events run.
        endJob();
        showWarning(refusal, this);
        return;
    }
    // The console may have been disconnected while the addresses were checked.
    if (!maySend()) {
        eventLog().add(EventKind::AddressChange,
                       change + QStringLiteral(": nic nie wysłano, utracono połączenie z portem COM."));
        endJob();
        return;
    }
    const QString despite = taken ? QStringLiteral(" mimo zajętego adresu (%1)").arg(*taken) : QString();
    // The permission holds for one change only: it is cleared before the frame goes out, so a
    // later change is checked again.
    allowTaken_->setChecked(false);
    // Job::Move covers the send itself: a finish from the runner during it is ignored by
    // probeFinished.
    job_ = Job::Move;
    try {
        // The same frame as the address window's, through the same SendToClock and its spacing.
        console_.send(static_cast<quint8>(moveFrom_), bus::AddressChange(static_cast<quint8>(moveTo_)));
    } catch (const std::exception& failure) {
        // A failed send is logged with its reason and the job ends; the exception then goes on to
        // the caller, and no check follows.
        eventLog().add(EventKind::AddressChange,
                       change + QStringLiteral(": nie wysłano. ") + QString::fromStdString(failure.what()));
        addressStatus_->setText(QStringLiteral("Nie wysłano."));
        endJob();
        throw;
    }
    eventLog().add(EventKind::AddressChange, change + QStringLiteral(": polecenie wysłane") + despite + '.');
    // The new address is checked first and the old one after; the first poll waits
    // AfterAddressChangeMs so the clock has taken its new address.
    QList<ProbePoll> polls = ClockProbe::scanPolls({moveTo_, moveFrom_});
    polls.first().gapMs = AfterAddressChangeMs;
    begin(Job::CheckMove, polls, addressStatus_,
          QStringLiteral("Polecenie wysłane. Sprawdzam, gdzie zegar odpowiada…"));
}

void ServiceWindow::moveChecked(ProbeEnd end) {
    const QString change =
        QStringLiteral("Zmiana adresu zegara z %1 na %2 (Serwis)").arg(moveFrom_).arg(moveTo_);
    // The frame went out but the check did not finish, so where the clock answers is unknown;
    // lastScan_ and the table are left as they were.
    if (end != ProbeEnd::Complete) {
        addressStatus_->setText(QStringLiteral("Polecenie wysłane, sprawdzenie przerwane. ") +
                                probeEndText(end));
        eventLog().add(EventKind::AddressChange,
                       change + QStringLiteral(": sprawdzenie po zmianie przerwane."));
        endJob();
        return;
    }
    const ClockProbe& probe = *runner_.probe();
    // moveOutcome takes the old address's result first, then the new one's.
    const MoveOutcome outcome =
        moveOutcome(moveFrom_, moveTo_, probe.result(moveFrom_), probe.result(moveTo_));
    addressStatus_->setText(outcome.text);
    eventLog().add(EventKind::AddressChange, change + QStringLiteral(": ") + outcome.text);
    // What the scan's table and the guard know follows the move.
    if (lastScan_) {
        (*lastScan_)[moveFrom_] = probe.result(moveFrom_);
        (*lastScan_)[moveTo_] = probe.result(moveTo_);
        // Only the two rows touched by the move are redrawn; without a kept scan the table is left
        // as it is.
        for (int clock : {moveFrom_, moveTo_}) {
            const QStringList cells = scanRow((*lastScan_)[clock], panelName(clock));
            for (int column = 0; column < cells.size(); ++column)
                scanTable_->item(clock - 1, column)->setText(cells[column]);
        }
    }
    endJob();
}

// Only one busy callback is kept: a second task tab replaces the first one's.
void ServiceWindow::addTaskTab(QWidget* tab, const QString& title, std::function<bool()> busy) {
    tabs_->addTab(tab, title);
    taskBusy_ = std::move(busy);
}

// While the task is busy every tab but the current one is disabled, keeping the operator on the
// task tab until it ends.
void ServiceWindow::taskBusyChanged(bool busy) {
    for (int index = 0; index < tabs_->count(); ++index)
        if (index != tabs_->currentIndex())
            tabs_->setTabEnabled(index, !busy);
}

void ServiceWindow::done(int result) {
    // A task tab's work ends by itself first: polling must not resume under it.
    if (taskBusy_ && taskBusy_())
        return;
    // A scan or check nobody watches is ended; a blink half-way gets the panel's settings back.
    runner_.stop();
    // Polling resumes only for a console that is still connected, as PollingPause::end decides.
    pause_.end();
    QDialog::done(result);
}
