#include "link/portwatch.h"

namespace {
// The watch's side on its own thread: what the last read of the table found, for as long as the
// table's change stamp stays the same.
class Looker : public QObject {
public:
    // Where the adapter is: the table read again when its stamp changed, when the stamp tells
    // nothing, or for another watch.
    std::optional<QString> look(const SerialDeviceTable& table, const RememberedAdapter& adapter,
                                quint64 generation, int* reads) {
        const QByteArray stamp = table.changeStamp();
        if (generation != generation_ || stamp.isEmpty() || stamp != stamp_) {
            generation_ = generation;
            stamp_ = stamp;
            const auto devices = table.read();
            ++*reads;
            port_ = devices ? findAdapter(adapter, *devices) : std::nullopt;
        }
        return port_;
    }

private:
    quint64 generation_ = 0;
    QByteArray stamp_;
    std::optional<QString> port_;
};
} // namespace

PortWatch::PortWatch(const SerialDeviceTable& table, QObject* parent)
    : QObject(parent), table_(table), worker_(new Looker) {
    timer_.setInterval(LookIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PortWatch::look);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("PortWatch"));
    thread_.start(QThread::LowPriority);
}

PortWatch::~PortWatch() {
    thread_.quit();
    thread_.wait();
}

void PortWatch::start(const RememberedAdapter& adapter) {
    adapter_ = adapter;
    ++generation_;
    timer_.start();
    look();
}

void PortWatch::stop() {
    ++generation_;
    timer_.stop();
}

void PortWatch::look() {
    // One look at a time: a table slower than the interval is not read twice at once.
    if (looking_)
        return;
    looking_ = true;
    ++looks_;
    const quint64 generation = generation_;
    const RememberedAdapter adapter = adapter_;
    const SerialDeviceTable* table = &table_;
    auto* looker = static_cast<Looker*>(worker_);
    QMetaObject::invokeMethod(worker_, [this, looker, table, adapter, generation] {
        int reads = 0;
        const std::optional<QString> port = looker->look(*table, adapter, generation, &reads);
        // Back on the window thread. The destructor waits for this thread first, so `this` is
        // still there; an event posted to it and not yet delivered goes with it.
        QMetaObject::invokeMethod(this, [this, generation, port, reads] {
            looking_ = false;
            reads_ += reads;
            if (generation == generation_ && watching() && port)
                emit found(*port);
        });
    });
}
