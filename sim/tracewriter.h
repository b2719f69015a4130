#pragma once

#include "sim/bussimulator.h"

#include <QFile>
#include <QString>
#include <cstdio>

namespace sim {

// Writes the trace: one line per frame in each direction, and a note for each fault and event,
// as text on stdout and, when asked for, as JSON lines to a file.
class TraceWriter {
public:
    // Throws OptionError when something other than a regular file stands at `jsonPath`, and
    // std::runtime_error when the system refuses to create or write it.
    explicit TraceWriter(const QString& jsonPath = {});

    void write(const TraceEntry& entry);

    static QString textLine(const TraceEntry& entry);
    static QByteArray jsonLine(const TraceEntry& entry);

private:
    QFile json_;
};

} // namespace sim
