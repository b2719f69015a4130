#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The event log ("Zdarzenia"): one list of what happened at the console, with the date and time,
// for the operator during an event and for whoever helps them afterwards. The entries of this run
// are kept in memory for the window; each is also written as one line of UTF-8 text to the day's
// file (logfiles.h) on a thread of its own (logwriter.h), so writing never holds the window thread.
//
// Something new to record is a new kind below, with its word in eventKindWord (the build stops
// until it has one), and one call: eventLog().add(EventKind::..., text).
enum class EventKind {
    Connected,          // the console connected to its port
    Disconnected,       // the console left the connected state
    LineLost,           // the line went away; the text is what the console told the operator
    Reconnected,        // the console waited for its port and connected again; the outage's length
    CommandDropped,     // a stopwatch command given while the line was down was not sent
    AdapterMoved,       // the remembered adapter was found, and chosen, under another port name
    AlertRaised,        // a clock's alert began
    AlertCleared,       // a clock's alert ended, and why
    FirmwareUpdate,     // a firmware update began, or ended with its outcome
    AddressChange,      // a clock was to get a new bus address: sent, or why not, and where it answers after
    Service,            // the service window's scan of the line, or a display identified
    SettingsSaved,      // the settings file was saved, or why not
    PreferencesSaved,   // the preferences were saved from "Preferencje", or why not
    PreferencesDamaged, // the preferences file could not be read: the defaults are in force
    LogProblem,         // the log's own files could not be written, or can be again
};

// The kind's word in a line of the log: "połączenie", "alarm", ...
QString eventKindWord(EventKind kind);

struct LogEntry {
    QDateTime when; // the PC's local time
    EventKind kind = EventKind::LogProblem;
    QString text; // one line
};

// The entry as one line of the log, without its line end:
// "2024-05-01 14:03:12.345<TAB>połączenie<TAB>Połączono z portem clocksim".
QString logLine(const LogEntry& entry);

class LogWriter;

class EventLog : public QObject {
    Q_OBJECT
public:
    // The newest entries kept in memory for the window; the files keep them all (up to their bound).
    static constexpr int KeptEntries = 10'000;
    // The daily files together stay within this many bytes: the oldest days go first.
    static constexpr qint64 DefaultMaxTotalBytes = 10 * 1024 * 1024;

    using Now = std::function<QDateTime()>;

    // A log kept in memory only.
    explicit EventLog(Now now = {});
    // A log also written to daily files in `folder` (created when first written to).
    explicit EventLog(const QString& folder, qint64 maxTotalBytes = DefaultMaxTotalBytes, Now now = {});
    ~EventLog() override;

    // Records an event now; line breaks in `text` become spaces. On the window thread.
    void add(EventKind kind, const QString& text);
    // The entries of this run, oldest first (the newest KeptEntries).
    const QList<LogEntry>& entries() const { return entries_; }
    // The folder of the daily files; empty for a log kept in memory only.
    QString folder() const { return folder_; }
    // Waits until every entry added so far has been written (or failed to be); false when that
    // takes longer than `timeoutMs`. A log in memory only is always written.
    bool waitForWrites(int timeoutMs) const;

signals:
    // An entry was added (also one the log adds about its own files).
    void added(const LogEntry& entry);

private:
    Now now_;
    QString folder_;
    QList<LogEntry> entries_;
    std::unique_ptr<LogWriter> writer_;
};

// The log in force: the one the program (or a test) put in force, else one kept in memory only.
EventLog& eventLog();
// Puts `log` in force (not owned); nullptr puts the one in memory back.
void setEventLog(EventLog* log);
