/*
 * The bus monitor window. It shows the captured rows through a CaptureModel over capture_, a
 * statistics table with one row per clock, and a label of line faults. A timer runs only while the
 * window is shown: it refreshes the list on every tick and the statistics on every
 * StatisticsEvery-th tick. The clock, direction and poll-hiding controls build a CaptureFilter for
 * the model. Pause freezes the model, Save writes the capture to a file, and Reset clears only the
 * statistics.
 */
#include "monitor/podglad.h"

#include "bus/clocks.h"
#include "monitor/capturefile.h"
#include "monitor/capturemodel.h"
#include "monitor/framewords.h"
#include "shell/filedialogs.h"
#include "ui_podglad.h"

#include <QHeaderView>
#include <QScrollBar>

using monitor::CaptureFilter;

namespace {

QString percentText(const std::optional<int>& percent) {
    // An absent figure, meaning no settled frames in the window, shows as a dash.
    return percent ? QStringLiteral("%1 %").arg(*percent) : QStringLiteral("—");
}

// Sets a text only when it changes: an unchanged cell or label is not redrawn.
template <typename Shows> void showText(Shows* where, const QString& text) {
    // Works for any type with text() and setText(), here both labels and table items.
    if (where->text() != text)
        where->setText(text);
}

QString millisecondsText(const std::optional<double>& ms) {
    // One decimal with a comma as the decimal separator: 12.5 becomes "12,5 ms".
    return ms ? QStringLiteral("%1 ms").arg(
                    QString::number(*ms, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')))
              : QStringLiteral("—");
}

} // namespace

TFPodglad::TFPodglad(QWidget* parent, int rowBound)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TFPodglad>()), capture_(rowBound),
      model_(new monitor::CaptureModel(capture_, this)) {
    ui->setupUi(this);
    ui->Lista->setModel(model_);
    ui->Lista->verticalHeader()->hide();
    // One line per row, all of one height: the view need not measure a hundred thousand rows.
    ui->Lista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's line height plus 4 px, fixed for all rows.
    ui->Lista->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    ui->Lista->setWordWrap(false);
    ui->Lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->Lista->horizontalHeader()->setStretchLastSection(true);
    // Widths of the first four columns; the last column stretches over the rest of the list.
    static constexpr int widths[] = {90, 70, 150, 440};
    for (int column = 0; column < 4; ++column)
        ui->Lista->setColumnWidth(column, widths[column]);
    ui->Statystyki->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->Statystyki->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The height fits the header plus one row per clock plus 4 px, so the whole table shows
    // without scrolling.
    ui->Statystyki->setFixedHeight(ui->Statystyki->horizontalHeader()->sizeHint().height() +
                                   bus::ClockCount * ui->Statystyki->verticalHeader()->defaultSectionSize() +
                                   4);

    connect(ui->ComboZegar, &QComboBox::currentIndexChanged, this, &TFPodglad::filterChanged);
    connect(ui->ComboKierunek, &QComboBox::currentIndexChanged, this, &TFPodglad::filterChanged);
    connect(ui->BoxBezOdpytan, &QCheckBox::toggled, this, &TFPodglad::filterChanged);
    // The order matters: the list is refreshed before the model is paused, and again after it
    // resumes.
    connect(ui->ButtonWstrzymaj, &QPushButton::toggled, this, [this](bool paused) {
        // The list holds what was captured up to the press, and catches up at once on release.
        if (paused)
            refreshList();
        model_->setPaused(paused);
        if (!paused)
            refreshList();
    });
    connect(ui->ButtonZapisz, &QPushButton::clicked, this, &TFPodglad::ButtonZapiszClick);
    connect(ui->ButtonZeruj, &QPushButton::clicked, this, &TFPodglad::ButtonZerujClick);
    Timer.setObjectName(QStringLiteral("TimerPodgladu"));
    // The timer is started in showEvent and stopped in hideEvent, so a hidden window does no
    // refreshing.
    Timer.setInterval(RefreshMs);
    connect(&Timer, &QTimer::timeout, this, &TFPodglad::TimerTimer);
    refresh();
}

TFPodglad::~TFPodglad() = default;

void TFPodglad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer was stopped while the window was hidden, so both the list and the figures are
    // brought up to date before the first tick.
    refresh();
    Timer.start();
}

void TFPodglad::hideEvent(QHideEvent* event) {
    Timer.stop();
    QWidget::hideEvent(event);
}

void TFPodglad::filterChanged() {
    CaptureFilter filter;
    // The combo indexes are used directly as the clock number and the direction value, so the
    // combos' items must be in the order of those values.
    filter.clock = ui->ComboZegar->currentIndex();
    filter.direction = static_cast<CaptureFilter::Direction>(ui->ComboKierunek->currentIndex());
    filter.hidePolls = ui->BoxBezOdpytan->isChecked();
    model_->setFilter(filter);
    ui->Lista->scrollToBottom();
}

void TFPodglad::refresh() {
    refreshList();
    showStatistics();
}

void TFPodglad::refreshList() {
    QScrollBar* scroll = ui->Lista->verticalScrollBar();
    // The list follows new rows only if it was already scrolled to the end; otherwise the user's
    // place is kept.
    const bool atEnd = scroll->value() == scroll->maximum();
    const int before = model_->rowCount();
    model_->refresh();
    if (atEnd && model_->rowCount() != before)
        ui->Lista->scrollToBottom();
    const qint64 dropped = capture_.droppedRows();
    // With no dropped rows the label is emptied.
    showText(ui->LabelPominiete,
             dropped == 0 ? QString()
                          : QStringLiteral("Pominięto najstarsze wiersze: %1 (zapis trzyma ostatnie %2)")
                                .arg(dropped)
                                .arg(capture_.rowBound()));
}

void TFPodglad::TimerTimer() {
    refreshList();
    // The figures change with every frame: once a second is often enough to read them.
    if (++refreshes_ % StatisticsEvery == 0)
        showStatistics();
}

void TFPodglad::showStatistics() {
    // One `now` for all clocks, so every row of the table uses the same one-minute window.
    const qint64 now = monotonicNanos();
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        const monitor::ClockFigures figures = capture_.stats().clock(clock, now);
        const QString cells[] = {QString::number(figures.sent),
                                 QString::number(figures.replies),
                                 QString::number(figures.unanswered),
                                 percentText(figures.answeredPercent),
                                 millisecondsText(figures.latencyMedianMs),
                                 millisecondsText(figures.latencyWorstMs)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            // Clocks are numbered from 1, table rows from 0. Items are created the first time they
            // are needed, right-aligned.
            QTableWidgetItem* item = ui->Statystyki->item(clock - 1, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                ui->Statystyki->setItem(clock - 1, column, item);
            }
            showText(item, cells[column]);
        }
    }
    const monitor::LineFigures& line = capture_.stats().line();
    showText(ui->LabelLinia,
             QStringLiteral("Linia: błędne sumy kontrolne %1, odrzucone długości %2, śmieci %3 (%4)")
                 .arg(line.badChecksums)
                 .arg(line.refusedLengths)
                 .arg(line.junkRuns)
                 .arg(monitor::bytesWords(line.junkBytes)));
}

void TFPodglad::ButtonZapiszClick() {
    const QString path = chooseFileToSave(this, DialogKind::BusLog,
                                          QStringLiteral("Tekst rozdzielany tabulatorami (*.tsv *.txt)"),
                                          QStringLiteral("tsv"));
    // An empty path returns without saving anything.
    if (path.isEmpty())
        return;
    monitor::saveCapture(path, capture_);
}

void TFPodglad::ButtonZerujClick() {
    // Only the counters and the windows are cleared, not the captured rows; the figures are
    // redrawn at once rather than at the next statistics tick.
    capture_.stats().reset();
    showStatistics();
}
