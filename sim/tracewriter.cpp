/*
 * Formats trace entries as a text line on stdout and, when a path was given, as a compact JSON
 * line in a file. The constructor opens that file once, telling a bad option value from a system
 * refusal. write then puts each entry out both ways, flushing after every line.
 */
#include "sim/tracewriter.h"

#include "settings/fileaccess.h"
#include "sim/simoptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace sim {

namespace {
const char* directionName(TraceEntry::Direction direction) {
    switch (direction) {
    case TraceEntry::Received:
        return "rx";
    case TraceEntry::Sent:
        return "tx";
    case TraceEntry::Note:
        break;
    }
    return "note";
}

double milliseconds(Nanos time) {
    // The sub-microsecond part is dropped first: 1234567 ns becomes 1234 µs, then 1.234 ms.
    return static_cast<double>(time / 1000) / 1000.0;
}

const char* kindName(FileKind kind) {
    switch (kind) {
    case FileKind::Folder:
        return "a folder";
    case FileKind::Fifo:
        return "a FIFO";
    case FileKind::CharacterDevice:
        return "a character device";
    case FileKind::BlockDevice:
        return "a block device";
    case FileKind::Socket:
        return "a socket";
    case FileKind::Regular:
    case FileKind::Other:
        break;
    }
    return "something else";
}
} // namespace

TraceWriter::TraceWriter(const QString& jsonPath) {
    if (jsonPath.isEmpty())
        return;
    // Only a regular file: a FIFO nobody reads would hold the start-up for ever, and a device is no
    // place for a trace. That is the option's value at fault; a file the system refuses is not.
    const auto refusal = openRegular(json_, jsonPath, QIODevice::WriteOnly);
    if (refusal && refusal->kind != FileKind::Regular)
        throw OptionError(QStringLiteral("--trace-json: %1 is not a regular file but %2")
                              .arg(jsonPath, QLatin1String(kindName(refusal->kind)))
                              .toStdString());
    if (refusal)
        throw std::runtime_error(QStringLiteral("cannot write the trace file %1: %2")
                                     .arg(jsonPath, refusal->systemText)
                                     .toStdString());
}

QString TraceWriter::textLine(const TraceEntry& entry) {
    // Seconds right-aligned in ten places with three decimals, then the direction left-aligned in
    // five: 1234567 ns with rx gives "     0.001 rx   ".
    QString line = QStringLiteral("%1 %2")
                       .arg(milliseconds(entry.time) / 1000.0, 10, 'f', 3)
                       .arg(QLatin1String(directionName(entry.direction)), -5);
    // An entry with no bytes gets no hex column, and its meaning follows the padded direction
    // directly.
    if (!entry.bytes.isEmpty())
        line += QString::fromLatin1(entry.bytes.toHex(' ').toUpper()) + QStringLiteral("  ");
    return line + entry.meaning;
}

QByteArray TraceWriter::jsonLine(const TraceEntry& entry) {
    const QJsonObject object{
        {QStringLiteral("ms"), milliseconds(entry.time)},
        {QStringLiteral("dir"), QLatin1String(directionName(entry.direction))},
        {QStringLiteral("hex"), QString::fromLatin1(entry.bytes.toHex(' ').toUpper())},
        {QStringLiteral("text"), entry.meaning},
    };
    // Compact form keeps each object on a single line, so the file holds one JSON object per line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void TraceWriter::write(const TraceEntry& entry) {
    // Flushed at once, so whatever reads stdout sees each entry as it happens.
    const QByteArray text = textLine(entry).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    // json_ is open only when the constructor was given a path and opened it.
    if (json_.isOpen()) {
        json_.write(jsonLine(entry));
        json_.flush();
    }
}

} // namespace sim
