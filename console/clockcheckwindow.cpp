#include "console/clockcheckwindow.h"

#include "link/clockbus.h"
#include "link/timing.h"
#include "shell/uistyle.h"
#include "ui_clockcheckwindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QTableWidgetItem>
#include <algorithm>

namespace {

// A row with the widest text each column can show (the name apart): the columns are sized for it
// once, so the window keeps its size while a check fills it in.
QStringList widestRow() {
    ClockCheckResult widest;
    widest.clock = bus::ClockCount;
    widest.active = true;
    widest.polls = CheckPollsPerActiveClock;
    widest.replies = CheckPollsPerActiveClock - 1; // "odpowiada, ale nie za każdym razem"
    widest.replyNanos = {qint64(MinFrameSpacingMs) * 1'000'000 - 1};
    widest.status = bus::ClockStatus{};
    widest.status->voltageText = bus::voltageText(1000);
    widest.status->lowVoltage = true;
    widest.rtc = ClockCheckResult::RtcReading{0, 0, QTime(11, 58, 58)}; // behind by almost 12 h
    return clockCheckRow(widest);
}

} // namespace

ClockCheckWindow::ClockCheckWindow(Console console, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::ClockCheckWindow>()), console_(std::move(console)) {
    // The font's family is chosen at run time, so the window takes it before the form makes its
    // controls.
    setFont(uiFont(8));
    ui->setupUi(this);
    ui->reportTable->setHorizontalHeaderLabels(clockCheckColumns());
    for (int row = 0; row < bus::ClockCount; ++row)
        for (int column = 0; column < ui->reportTable->columnCount(); ++column)
            ui->reportTable->setItem(row, column, new QTableWidgetItem);
    ui->reportTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->reportTable->setFixedHeight(ui->reportTable->horizontalHeader()->sizeHint().height() +
                                    bus::ClockCount *
                                        ui->reportTable->verticalHeader()->defaultSectionSize() +
                                    2 * ui->reportTable->frameWidth());
    // The window takes the size of what it shows: the table as wide as its columns.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    fitColumns({});

    connect(ui->copyButton, &QPushButton::clicked, this, &ClockCheckWindow::copyClicked);
    connect(ui->againButton, &QPushButton::clicked, this, &ClockCheckWindow::start);
    connect(ui->closeButton, &QPushButton::clicked, this, &ClockCheckWindow::close);
    checkTimer_.setObjectName(QStringLiteral("checkTimer"));
    checkTimer_.setInterval(PollPeriodMs / 2);
    connect(&checkTimer_, &QTimer::timeout, this, &ClockCheckWindow::advance);
    ui->copyButton->setEnabled(false);
}

ClockCheckWindow::~ClockCheckWindow() {
    stop();
}

void ClockCheckWindow::start() {
    if (check_)
        return;
    report_.clear();
    startedAt_ = QDateTime::currentDateTime();
    const PerClock<ClockCheck::Clock> clocks = console_.clocks();
    QStringList names;
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        names << clocks[clock].name;
    fitColumns(names);
    check_ = std::make_unique<ClockCheck>(console_.state, clocks, monotonicNanos());
    console_.bus.addExchangeListener(check_.get());
    ui->headingLabel->setText(QStringLiteral("Sprawdzam zegary…"));
    ui->copyButton->setEnabled(false);
    ui->againButton->setEnabled(false);
    showResults();
    checkTimer_.start();
    advance();
}

void ClockCheckWindow::advance() {
    if (!check_)
        return;
    const qint64 now = monotonicNanos();
    if (!console_.connected())
        finish(CheckEnd::Disconnected);
    else if (check_->isComplete(now))
        finish(CheckEnd::Complete);
    else if (check_->isTooLong(now))
        finish(CheckEnd::TooLong);
    else
        showResults();
}

void ClockCheckWindow::finish(CheckEnd end) {
    showResults();
    const QString heading = clockCheckHeading(startedAt_, end);
    report_ = clockCheckText(heading, check_->results());
    stop();
    ui->headingLabel->setText(heading);
    ui->copyButton->setEnabled(true);
    ui->againButton->setEnabled(true);
    emit checkEnded();
}

void ClockCheckWindow::stop() {
    checkTimer_.stop();
    if (!check_)
        return;
    console_.bus.removeExchangeListener(check_.get());
    check_->end();
    check_.reset();
}

void ClockCheckWindow::showResults() {
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const QStringList cells = clockCheckRow(check_->results()[clock]);
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = ui->reportTable->item(clock - 1, column);
            if (item->text() != cells[column])
                item->setText(cells[column]);
        }
    }
}

void ClockCheckWindow::fitColumns(const QStringList& names) {
    QTableWidget* table = ui->reportTable;
    const QFontMetrics cell(table->font());
    const QFontMetrics heading(table->horizontalHeader()->font());
    const QStringList widest = widestRow();
    // The cell's own margins, and a little air.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) +
                        cell.horizontalAdvance(QLatin1Char(' '));
    for (int column = 0; column < table->columnCount(); ++column) {
        int width = std::max(heading.horizontalAdvance(table->horizontalHeaderItem(column)->text()),
                             cell.horizontalAdvance(widest[column]));
        if (column == NameColumn)
            for (const QString& name : names)
                width = std::max(width, cell.horizontalAdvance(name));
        table->setColumnWidth(column, width + padding);
    }
    table->setFixedWidth(table->horizontalHeader()->length() + 2 * table->frameWidth());
}

void ClockCheckWindow::copyClicked() {
    QGuiApplication::clipboard()->setText(report_);
}

void ClockCheckWindow::done(int result) {
    // A check nobody watches is ended: it asks for no poll once its window is closed. A window
    // only hidden with the main window (minimised) goes on.
    stop();
    ui->againButton->setEnabled(true);
    QDialog::done(result);
}
