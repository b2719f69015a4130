#include "sim/tracewriter.h"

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
    return static_cast<double>(time / 1000) / 1000.0;
}
} // namespace

TraceWriter::TraceWriter(const QString& jsonPath) {
    if (jsonPath.isEmpty())
        return;
    json_.setFileName(jsonPath);
    if (!json_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("cannot write the trace file %1: %2")
                                     .arg(jsonPath, json_.errorString())
                                     .toStdString());
}

QString TraceWriter::textLine(const TraceEntry& entry) {
    QString line = QStringLiteral("%1 %2")
                       .arg(milliseconds(entry.time) / 1000.0, 10, 'f', 3)
                       .arg(QLatin1String(directionName(entry.direction)), -5);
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void TraceWriter::write(const TraceEntry& entry) {
    const QByteArray text = textLine(entry).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    if (json_.isOpen()) {
        json_.write(jsonLine(entry));
        json_.flush();
    }
}

} // namespace sim
