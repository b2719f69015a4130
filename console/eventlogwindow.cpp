/*
 * Shows this run's event log in a list and exports it to a file. The constructor lays the list out
 * in tab columns measured from its font, fills it from the log's entries and connects the log's
 * added signal to append, so later entries come in one at a time. saveClick writes the text that
 * exportedEventLog builds.
 */
#include "console/eventlogwindow.h"

#include "eventlog/eventlog.h"
#include "settings/fileaccess.h"
#include "shell/filedialogs.h"
#include "shell/uistyle.h"
#include "ui_eventlogwindow.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>

// The heading names the daily files' folder only when the log has one; every line ends with a
// newline, so an empty log gives the heading alone.
QByteArray exportedEventLog(const EventLog& log) {
    QString text = QStringLiteral("Czasomir v2.7: zdarzenia od uruchomienia");
    if (!log.folder().isEmpty())
        text += QStringLiteral("; pliki dzienne w %1").arg(QDir::toNativeSeparators(log.folder()));
    text += QLatin1Char('\n');
    for (const LogEntry& entry : log.entries())
        text += logLine(entry) + QLatin1Char('\n');
    return text.toUtf8();
}

EventLogWindow::EventLogWindow(EventLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::EventLogWindow>()), log_(log) {
    setFont(uiFont(8));
    ui->setupUi(this);
    // Once the list holds this many lines, the oldest drop off the top, so it stays no longer than
    // EventLog::KeptEntries lines.
    ui->eventList->setMaximumBlockCount(EventLog::KeptEntries);
    // The time, the kind and the text of each line stand in columns: the kind's column as wide as
    // the longest kind's word.
    const QFontMetrics metrics(ui->eventList->font());
    const qreal timeColumn = metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000    "));
    const qreal kindColumn =
        metrics.horizontalAdvance(eventKindWord(EventKind::PreferencesDamaged) + QStringLiteral("    "));
    QTextOption columns = ui->eventList->document()->defaultTextOption();
    // Tab stops are absolute positions, so the second lies at the sum of both widths and the text
    // column starts after the time and the kind.
    columns.setTabArray({timeColumn, timeColumn + kindColumn});
    ui->eventList->document()->setDefaultTextOption(columns);
    ui->folderLabel->setText(
        log.folder().isEmpty()
            ? QStringLiteral("Dziennik nie jest zapisywany na dysku.")
            : QStringLiteral("Pliki dzienne: %1").arg(QDir::toNativeSeparators(log.folder())));
    QStringList lines;
    for (const LogEntry& entry : log.entries())
        lines << logLine(entry);
    ui->eventList->setPlainText(lines.join(QLatin1Char('\n')));
    // Starts at the end so the newest entry shows and append's at-bottom check holds from the
    // first new line.
    ui->eventList->verticalScrollBar()->setValue(ui->eventList->verticalScrollBar()->maximum());
    connect(&log, &EventLog::added, this, &EventLogWindow::append);
    connect(ui->saveButton, &QPushButton::clicked, this, &EventLogWindow::saveClick);
}

EventLogWindow::~EventLogWindow() = default;

void EventLogWindow::append(const LogEntry& entry) {
    // Scrolled to the bottom, the list follows the newest entry; scrolled up, it stays.
    QScrollBar* scroll = ui->eventList->verticalScrollBar();
    // Read before appending, since the new line raises the maximum.
    const bool atBottom = scroll->value() == scroll->maximum();
    ui->eventList->appendPlainText(logLine(entry));
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void EventLogWindow::saveClick() {
    const QString path =
        chooseFileToSave(this, DialogKind::EventLog, QStringLiteral("Tekst (*.txt)"), QStringLiteral("txt"));
    // An empty path writes nothing.
    if (path.isEmpty())
        return;
    // Nothing is caught here, so a failed write leaves this method as an exception.
    writeFileAtomically(path, exportedEventLog(log_));
}
