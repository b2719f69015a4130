#include "eventlog/eventlog.h"

#include "eventlog/logwriter.h"

QString eventKindWord(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return QStringLiteral("połączenie");
    case EventKind::Disconnected:
        return QStringLiteral("rozłączenie");
    case EventKind::LineLost:
        return QStringLiteral("utrata połączenia");
    case EventKind::Reconnected:
        return QStringLiteral("ponowne połączenie");
    case EventKind::CommandDropped:
        return QStringLiteral("polecenie pominięte");
    case EventKind::AdapterMoved:
        return QStringLiteral("adapter pod inną nazwą");
    case EventKind::AlertRaised:
        return QStringLiteral("alarm");
    case EventKind::AlertCleared:
        return QStringLiteral("koniec alarmu");
    case EventKind::FirmwareUpdate:
        return QStringLiteral("aktualizacja firmware");
    case EventKind::AddressChange:
        return QStringLiteral("zmiana adresu");
    case EventKind::Service:
        return QStringLiteral("serwis");
    case EventKind::SettingsSaved:
        return QStringLiteral("ustawienia");
    case EventKind::PreferencesSaved:
        return QStringLiteral("preferencje");
    case EventKind::PreferencesDamaged:
        return QStringLiteral("preferencje uszkodzone");
    case EventKind::LogProblem:
        return QStringLiteral("dziennik");
    }
    return {};
}

QString logLine(const LogEntry& entry) {
    return entry.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\t') +
           eventKindWord(entry.kind) + QLatin1Char('\t') + entry.text;
}

EventLog::EventLog(Now now) : now_(now ? std::move(now) : Now(&QDateTime::currentDateTime)) {}

EventLog::EventLog(const QString& folder, qint64 maxTotalBytes, Now now) : EventLog(std::move(now)) {
    folder_ = folder;
    // What the writer's thread has to say about the files comes back as an entry of its own, added
    // on the window thread. The writer goes first when this log goes, and calls nothing after.
    writer_ = std::make_unique<LogWriter>(folder, maxTotalBytes, [this](const QString& problem) {
        QMetaObject::invokeMethod(
            this, [this, problem] { add(EventKind::LogProblem, problem); }, Qt::QueuedConnection);
    });
}

EventLog::~EventLog() = default;

void EventLog::add(EventKind kind, const QString& text) {
    QString oneLine = text;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    LogEntry entry{now_(), kind, oneLine};
    if (writer_)
        writer_->write(entry.when.date(), logLine(entry).toUtf8() + '\n');
    // Let go of the oldest in steps, not one by one with every entry.
    if (entries_.size() >= KeptEntries)
        entries_.remove(0, KeptEntries / 10);
    entries_.append(entry);
    emit added(entries_.constLast());
}

bool EventLog::waitForWrites(int timeoutMs) const {
    return !writer_ || writer_->waitUntilWritten(timeoutMs);
}

namespace {
EventLog* inForce = nullptr;
} // namespace

EventLog& eventLog() {
    if (inForce)
        return *inForce;
    // Made once, on first use, and never destroyed: no window outlives it.
    static EventLog* const inMemory = new EventLog();
    return *inMemory;
}

void setEventLog(EventLog* log) {
    inForce = log;
}
