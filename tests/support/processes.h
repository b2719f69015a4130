#pragma once

#include <QProcess>

// Processes a test needs for their PIDs, as a lock file may name them.

// The PID of a process that has ended and been waited for: no process has it now (the system hands
// PIDs out in turn, so it comes round again only after a long while). 0 when none could be started.
inline qint64 endedProcessId() {
    QProcess ended;
    ended.start(QStringLiteral("true"));
    if (!ended.waitForStarted())
        return 0;
    const qint64 pid = ended.processId();
    return ended.waitForFinished() ? pid : 0;
}

// Another program (sleep) running while this lives: its PID runs, but not the program a lock names.
class OtherProgram {
public:
    OtherProgram() {
        process_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        process_.waitForStarted();
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // 0 when it did not start.
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};
