/*
 * Runs LogFiles on a thread of its own, fed by a queue that is guarded by one mutex. write()
 * either queues a line or, once MaxPending lines are waiting, only counts it as let go. run()
 * takes lines one at a time, releases the lock while the disk is touched, and reports only changes
 * of outcome through tell(). The destructor sets ending, drops the callback and gives the thread
 * EndWaitMs to drain before it joins or detaches. The thread's own shared_ptr copy keeps Shared
 * alive after a detach.
 */
#include "eventlog/logwriter.h"

#include "eventlog/logfiles.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// What the window thread and the writer's thread share. The writer's thread holds it too, so that
// a writer left to a hanging disk at the end never reaches into what has gone.
struct LogWriter::Shared {
    Shared(const QString& folder, qint64 maxTotalBytes, std::function<void(const QString&)> problem)
        : problem(std::move(problem)), files(folder, maxTotalBytes) {}

    struct Pending {
        QDate day;
        QByteArray line;
    };

    // Guards queue, writing, ending, ended, letGo and problem; files and lastOutcome are touched
    // only by the writer's thread, outside the lock.
    mutable std::mutex mutex;
    std::condition_variable wake;         // a line is waiting, or the end has come
    mutable std::condition_variable idle; // the queue is empty and nothing is being written
    std::deque<Pending> queue;
    // True while a line taken off the queue is being appended with the lock released, so an empty
    // queue alone does not mean the line has reached the disk.
    bool writing = false;
    bool ending = false;
    // Set only when run() leaves its loop, which it does only with the queue empty and ending set,
    // so lines queued before the end are still written.
    bool ended = false;
    qint64 letGo = 0; // lines let go since the last report
    std::function<void(const QString&)> problem;

    // The writer's thread's own.
    LogFiles files;
    // Starting at Written keeps the first successful line silent; only a change of outcome is
    // reported.
    LogFiles::Outcome::What lastOutcome = LogFiles::Outcome::Written;

    // The callback runs under the mutex, so the destructor's clearing of problem cannot overlap a
    // call in progress; the callback must not call write() or waitUntilWritten(), which lock the
    // same non-recursive mutex.
    void tell(const QString& text) {
        std::lock_guard lock(mutex);
        if (problem)
            problem(text);
    }

    void run();
    void written(QDate day, const LogFiles::Outcome& outcome);
};

// Reports transitions only: Failed, Failed, Written gives one failure message and one recovery
// message. NoRoom on one day followed by NoRoom on the next is the same outcome and is not
// reported again.
void LogWriter::Shared::written(QDate day, const LogFiles::Outcome& outcome) {
    if (outcome.what == lastOutcome)
        return;
    lastOutcome = outcome.what;
    switch (outcome.what) {
    case LogFiles::Outcome::Written:
        tell(QStringLiteral("Dziennik zdarzeń znów jest zapisywany na dysku."));
        return;
    case LogFiles::Outcome::NoRoom:
        tell(QStringLiteral("Dziennik zdarzeń z dnia %1 osiągnął największy dozwolony rozmiar: dalsze "
                            "zdarzenia tego dnia nie są zapisywane na dysku.")
                 .arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
        return;
    case LogFiles::Outcome::Failed:
        tell(QStringLiteral("Dziennik zdarzeń nie jest zapisywany na dysku. ") + outcome.problem);
        return;
    }
}

void LogWriter::Shared::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !queue.empty() || ending; });
        if (queue.empty())
            break;
        Pending next = std::move(queue.front());
        queue.pop_front();
        // Taken and zeroed under the lock, then reported after unlocking, so the count covers
        // every line dropped since the previous report.
        const qint64 lost = std::exchange(letGo, 0);
        writing = true;
        // Released during the append so that write() never waits for the disk.
        lock.unlock();
        if (lost > 0)
            tell(QStringLiteral("Pominięto %1 zdarzeń w dzienniku na dysku: dysk nie nadążał z zapisem.")
                     .arg(lost));
        written(next.day, files.append(next.day, next.line));
        lock.lock();
        writing = false;
        // Paired with the writing flag in waitUntilWritten's predicate, so a waiter wakes only
        // after the last line is fully appended.
        if (queue.empty())
            idle.notify_all();
    }
    ended = true;
    idle.notify_all();
}

// The thread captures its own copy of shared_, which outlives the LogWriter if the thread is
// detached.
LogWriter::LogWriter(const QString& folder, qint64 maxTotalBytes, std::function<void(const QString&)> problem)
    : shared_(std::make_shared<Shared>(folder, maxTotalBytes, std::move(problem))),
      thread_([shared = shared_] { shared->run(); }) {}

LogWriter::~LogWriter() {
    std::unique_lock lock(shared_->mutex);
    shared_->ending = true;
    shared_->problem = nullptr; // whoever was told is going
    shared_->wake.notify_all();
    // If the thread has not ended within EndWaitMs, it is detached rather than joined, so a
    // hanging disk cannot block shutdown.
    const bool ended =
        shared_->idle.wait_for(lock, std::chrono::milliseconds(EndWaitMs), [this] { return shared_->ended; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void LogWriter::write(QDate day, QByteArray line) {
    {
        std::lock_guard lock(shared_->mutex);
        // Lines beyond MaxPending are counted in letGo rather than queued, which bounds the memory
        // a stalled disk can take.
        if (shared_->queue.size() >= MaxPending) {
            ++shared_->letGo;
            return;
        }
        shared_->queue.push_back({day, std::move(line)});
    }
    // Notified after the lock is released, so the woken thread does not block at once on the
    // mutex.
    shared_->wake.notify_one();
}

// The predicate is checked before waiting, so an already idle writer returns true at once, even
// with a zero timeout.
bool LogWriter::waitUntilWritten(int timeoutMs) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return shared_->queue.empty() && !shared_->writing; });
}
