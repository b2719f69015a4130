#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

// Writes the event log's lines to its daily files (logfiles.h) on a thread of its own, fed
// through a queue: handing a line over never waits for the disk, so a slow, full or failing disk
// never holds up the window thread and its 100 ms tick.
//
// What the disk does is told through `problem`, on the writer's thread, once when a kind of
// trouble begins and once when the lines are written again: a file that cannot be written (the
// lines of that time are lost from the files; the log in memory keeps them), a day that has
// reached the bound, lines let go because the disk did not keep up (more than MaxPending waiting).
class LogWriter {
public:
    // Lines waiting beyond this many are let go (and counted): a disk that hangs costs no more
    // memory than this.
    static constexpr int MaxPending = 10'000;
    // At the end, the lines still waiting get this long to be written; a disk that hangs longer is
    // left to itself, and the program ends without waiting for it.
    static constexpr int EndWaitMs = 2000;

    LogWriter(const QString& folder, qint64 maxTotalBytes, std::function<void(const QString&)> problem);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues `line` (with its line end) for the file of `day`.
    void write(QDate day, QByteArray line);
    // Waits until the queue is empty and nothing is being written; false after `timeoutMs`.
    bool waitUntilWritten(int timeoutMs) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
