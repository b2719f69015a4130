/*
 * The monitor window owns the BusCapture, which the bus fills, and a CaptureModel over it, which
 * the traffic list shows. The window pulls rather than being pushed. refreshTimer_ runs only while
 * the window is shown. Each tick moves new rows into the model and keeps the list at its end if it
 * was there. Every StatisticsEvery-th tick also rewrites the texts of the statistics cells, which
 * are made once. The filter controls, the pause and the reset act on the model or the statistics
 * directly, and the save writes the whole capture.
 */
#include "monitor/busmonitorwindow.h"

#include "bus/clocks.h"
#include "monitor/capturefile.h"
#include "monitor/capturemodel.h"
#include "monitor/figurecells.h"
#include "monitor/framewords.h"
#include "monitor/rowtext.h"
#include "monitor/trafficlistview.h"
#include "shell/filedialogs.h"
#include "ui_busmonitorwindow.h"

#include <QHeaderView>
#include <QScrollBar>

using monitor::CaptureFilter;
using monitor::ClockFigures;

namespace {

// An absent figure shows as a dash; 87 shows as "87 %".
QString percentText(const std::optional<int>& percent) {
    return percent ? QStringLiteral("%1 %").arg(*percent) : QStringLiteral("—");
}

// Sets a text only when it changes: an unchanged cell or label is not redrawn.
template <typename Shows> void showText(Shows* where, const QString& text) {
    // Works for anything with text() and setText(): the labels and the statistics cells alike.
    if (where->text() != text)
        where->setText(text);
}

// One decimal place with a comma: 12.34 becomes "12,3 ms"; an absent figure becomes a dash.
QString millisecondsText(const std::optional<double>& ms) {
    return ms ? QStringLiteral("%1 ms").arg(
                    QString::number(*ms, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')))
              : QStringLiteral("—");
}

// The statistics table's columns: each clock's figures, one row a clock.
struct StatisticsColumn {
    // A plain C string, turned into a QString with fromUtf8 when the header is built.
    const char* title;
    // A function pointer rather than std::function, so the lambdas capture nothing and the table
    // can be constexpr.
    QString (*text)(const ClockFigures& figures);
};
// Array order is the column order: buildStatistics and showStatistics both index by it.
constexpr StatisticsColumn StatisticsColumns[] = {
    {"Wysłane", [](const ClockFigures& f) { return QString::number(f.sent); }},
    {"Odpowiedzi", [](const ClockFigures& f) { return QString::number(f.replies); }},
    {"Bez odpowiedzi", [](const ClockFigures& f) { return QString::number(f.unanswered); }},
    {"Odpowiedzi (minuta)", [](const ClockFigures& f) { return percentText(f.answeredPercent); }},
    {"Opóźnienie, mediana", [](const ClockFigures& f) { return millisecondsText(f.latencyMedianMs); }},
    {"Opóźnienie, najdłuższe", [](const ClockFigures& f) { return millisecondsText(f.latencyWorstMs); }},
};

} // namespace

// capture_ is declared before model_, so it already exists when the model takes its reference. The
// model has the window as parent, which deletes it.
BusMonitorWindow::BusMonitorWindow(QWidget* parent, int rowBound)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::BusMonitorWindow>()), capture_(rowBound),
      model_(new monitor::CaptureModel(capture_, this)) {
    // setupUi must come first: buildFilters and everything below use controls it makes.
    ui->setupUi(this);
    buildFilters();
    ui->trafficList->setModel(model_);
    ui->trafficList->verticalHeader()->hide();
    // One line per row, all of one height: the view need not measure a hundred thousand rows.
    ui->trafficList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's height plus 4 pixels.
    ui->trafficList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    ui->trafficList->setWordWrap(false);
    ui->trafficList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->trafficList->horizontalHeader()->setStretchLastSection(true);
    // The last column takes the rest of the list's width.
    for (int column = 0; column < monitor::CaptureColumnCount - 1; ++column)
        ui->trafficList->setColumnWidth(column, monitor::CaptureColumns[column].width);
    buildStatistics();

    // Connected after buildFilters: adding the first item to an empty combo box changes its
    // current index, which would otherwise run filterChanged during construction.
    connect(ui->clockFilter, &QComboBox::currentIndexChanged, this, &BusMonitorWindow::filterChanged);
    connect(ui->directionFilter, &QComboBox::currentIndexChanged, this, &BusMonitorWindow::filterChanged);
    connect(ui->hidePolls, &QCheckBox::toggled, this, &BusMonitorWindow::filterChanged);
    connect(ui->pauseButton, &QPushButton::toggled, this, &BusMonitorWindow::pauseButtonToggled);
    connect(ui->saveButton, &QPushButton::clicked, this, &BusMonitorWindow::saveButtonClicked);
    connect(ui->resetButton, &QPushButton::clicked, this, &BusMonitorWindow::resetButtonClicked);
    refreshTimer_.setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer_.setInterval(RefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &BusMonitorWindow::refreshTimerTimeout);
    // Fills the list and the statistics once. The timer starts only when the window is shown.
    refresh();
}

BusMonitorWindow::~BusMonitorWindow() = default;

// "Zegar:" offers every clock of the bus, "Kierunek:" every direction; each item carries the value
// the filter takes.
void BusMonitorWindow::buildFilters() {
    // Item data 0 is the filter's value for every clock.
    ui->clockFilter->addItem(QStringLiteral("Wszystkie"), 0);
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        ui->clockFilter->addItem(QString::number(clock), clock);
    // Each item's data is the Direction value, which filterChanged reads back with toInt.
    ui->directionFilter->addItem(QStringLiteral("Oba"), CaptureFilter::BothWays);
    ui->directionFilter->addItem(QStringLiteral("Wysłane"), CaptureFilter::SentOnly);
    ui->directionFilter->addItem(QStringLiteral("Odebrane"), CaptureFilter::ReceivedOnly);
}

// A row for each clock of the bus, its cells made once: a redraw only changes their texts.
void BusMonitorWindow::buildStatistics() {
    QTableWidget* table = ui->statisticsTable;
    table->setColumnCount(static_cast<int>(std::size(StatisticsColumns)));
    table->setRowCount(bus::ClockCount);
    for (int column = 0; column < table->columnCount(); ++column)
        table->setHorizontalHeaderItem(
            column, new QTableWidgetItem(QString::fromUtf8(StatisticsColumns[column].title)));
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        // Row clock − 1 belongs to that clock.
        table->setVerticalHeaderItem(clock - 1, new QTableWidgetItem(QStringLiteral("Zegar %1").arg(clock)));
        for (int column = 0; column < table->columnCount(); ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the items; showStatistics later finds them with item() and sets only
            // their text.
            table->setItem(clock - 1, column, item);
        }
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The figures change every second: set plain, as the styled delegate would draw them.
    table->setItemDelegate(new monitor::FigureCellDelegate(table));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Fixed height: the header plus one default row height per clock, plus 4 pixels, so every
    // clock's row fits.
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          bus::ClockCount * table->verticalHeader()->defaultSectionSize() + 4);
}

void BusMonitorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshing at once shows the current state without waiting for the first tick.
    refresh();
    refreshTimer_.start();
}

void BusMonitorWindow::hideEvent(QHideEvent* event) {
    // Hidden, the window redraws nothing, but the bus keeps filling the capture.
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}

void BusMonitorWindow::filterChanged() {
    // A filter is built fresh from all three controls. setFilter then rebuilds the list's rows
    // from scratch.
    CaptureFilter filter;
    filter.clock = ui->clockFilter->currentData().toInt();
    filter.direction = static_cast<CaptureFilter::Direction>(ui->directionFilter->currentData().toInt());
    filter.hidePolls = ui->hidePolls->isChecked();
    model_->setFilter(filter);
    // After a rebuild the list jumps to its newest row.
    ui->trafficList->scrollToBottom();
}

// The list holds what was captured up to the press, and catches up at once on release.
void BusMonitorWindow::pauseButtonToggled(bool paused) {
    // On pausing, new rows are taken in first so the held list reaches the press. On release,
    // refreshList runs at once instead of waiting for the next tick.
    if (paused)
        refreshList();
    model_->setPaused(paused);
    if (!paused)
        refreshList();
}

void BusMonitorWindow::refresh() {
    refreshList();
    showStatistics();
}

void BusMonitorWindow::refreshList() {
    QScrollBar* scroll = ui->trafficList->verticalScrollBar();
    // Read before the model grows: a list the operator has scrolled up stays where it is.
    const bool atEnd = scroll->value() == scroll->maximum();
    const int before = model_->rowCount();
    model_->refresh();
    if (atEnd && model_->rowCount() != before)
        ui->trafficList->followEnd();
    // droppedRows is the oldest kept serial. The label stays empty until the first row is dropped.
    const qint64 dropped = capture_.droppedRows();
    showText(ui->droppedLabel,
             dropped == 0 ? QString()
                          : QStringLiteral("Pominięto najstarsze wiersze: %1 (zapis trzyma ostatnie %2)")
                                .arg(dropped)
                                .arg(capture_.rowBound()));
}

void BusMonitorWindow::refreshTimerTimeout() {
    refreshList();
    // The figures change with every frame: once a second is often enough to read them.
    if (++refreshes_ % StatisticsEvery == 0)
        showStatistics();
}

void BusMonitorWindow::showStatistics() {
    // One moment for all clocks, so their last-minute figures cover the same span.
    const qint64 now = now_();
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const ClockFigures figures = capture_.stats().clock(clock, now);
        for (int column = 0; column < static_cast<int>(std::size(StatisticsColumns)); ++column)
            showText(ui->statisticsTable->item(clock - 1, column), StatisticsColumns[column].text(figures));
    }
    const monitor::LineFigures& line = capture_.stats().line();
    showText(ui->lineLabel,
             QStringLiteral("Linia: błędne sumy kontrolne %1, odrzucone długości %2, śmieci %3 (%4)")
                 .arg(line.badChecksums)
                 .arg(line.refusedLengths)
                 .arg(line.junkRuns)
                 .arg(monitor::bytesWords(line.junkBytes)));
}

void BusMonitorWindow::saveButtonClicked() {
    const QString path = chooseFileToSave(this, DialogKind::BusLog,
                                          QStringLiteral("Tekst rozdzielany tabulatorami (*.tsv *.txt)"),
                                          QStringLiteral("tsv"));
    // An empty path returns without writing anything.
    if (path.isEmpty())
        return;
    monitor::saveCapture(path, capture_);
}

void BusMonitorWindow::resetButtonClicked() {
    // Only the statistics restart; the captured rows and the list are untouched.
    capture_.stats().reset();
    showStatistics();
}
