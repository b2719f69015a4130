#pragma once

#include "bus/line.h"
#include "bus/messages.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The simulator's trace as JSON lines (--trace-json): one entry per frame in each direction and
// one per note.
struct SimTraceEntry {
    double ms = 0;     // since the simulator started
    QString direction; // "rx" (from the console), "tx" (to the console) or "note"
    QString hex;       // the bytes, upper-case hex
    QString text;      // their meaning
};

// The trace's text as read at one moment; a line the simulator is still writing is left out.
inline QList<SimTraceEntry> parseSimTrace(const QByteArray& text) {
    QList<SimTraceEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.isEmpty())
            continue;
        entries.append(
            {entry.value(QStringLiteral("ms")).toDouble(), entry.value(QStringLiteral("dir")).toString(),
             entry.value(QStringLiteral("hex")).toString(), entry.value(QStringLiteral("text")).toString()});
    }
    return entries;
}

inline QList<SimTraceEntry> readSimTrace(const QString& traceFile) {
    QFile trace(traceFile);
    return trace.open(QIODevice::ReadOnly) ? parseSimTrace(trace.readAll()) : QList<SimTraceEntry>{};
}

// The frames the simulated clocks received, in order, as upper-case hex.
inline QStringList receivedFrames(const QString& traceFile) {
    QStringList frames;
    for (const SimTraceEntry& entry : readSimTrace(traceFile))
        if (entry.direction == QStringLiteral("rx"))
            frames << entry.hex;
    return frames;
}

// The stopwatch commands among the frames the clocks received, from the `from`th frame on (as
// receivedFrames counts them), as upper-case hex.
inline QStringList stopwatchCommandsFrom(const QString& traceFile, qsizetype from) {
    QStringList commands;
    qsizetype seen = 0;
    for (const SimTraceEntry& entry : readSimTrace(traceFile)) {
        if (entry.direction != QStringLiteral("rx"))
            continue;
        if (seen++ >= from && entry.text.contains(QStringLiteral("stopwatch")))
            commands << entry.hex;
    }
    return commands;
}

// When each frame the simulated clocks received began to arrive, in ms since the simulator
// started: the trace gives the time its last byte had crossed the line.
inline QList<double> receivedFrameStarts(const QString& traceFile) {
    QList<double> starts;
    for (const SimTraceEntry& entry : readSimTrace(traceFile))
        if (entry.direction == QStringLiteral("rx"))
            starts << entry.ms - bus::lineTimeNs(QByteArray::fromHex(entry.hex.toLatin1()).size()) / 1e6;
    return starts;
}

inline QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The image as the loader stores it: whole blocks, the last one filled up with 0xFF.
inline QByteArray asLoaded(const QByteArray& image) {
    const int padded = bus::firmwareBlockCount(image.size()) * bus::FirmwareBlockSize;
    return image + QByteArray(padded - image.size(), '\xFF');
}
