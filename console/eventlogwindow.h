#pragma once

#include <QWidget>
#include <memory>

class EventLog;
struct LogEntry;

namespace Ui {
class EventLogWindow;
}

// The "Zdarzenia" window (the menu bar's "Zdarzenia"): the event log of this run, one line per
// event with its date and time, newest at the bottom, and where the daily files lie. Modeless and
// made once: it follows the log as entries come, shown or not. "Zapisz…" exports the list as
// UTF-8 text for whoever helps the operator; the text can be selected and copied too.
class EventLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit EventLogWindow(EventLog& log, QWidget* parent = nullptr);
    ~EventLogWindow() override;

    // "Zapisz…": the list to a file the operator chooses (.txt). A file that cannot be written is
    // reported by the failure handler, saying why.
    void saveClick();

private:
    void append(const LogEntry& entry);

    std::unique_ptr<Ui::EventLogWindow> ui;
    EventLog& log_;
};

// The list as it is exported: a heading line, then the log's lines.
QByteArray exportedEventLog(const EventLog& log);
