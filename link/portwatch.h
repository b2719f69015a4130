#pragma once

#include "link/adapteridentity.h"
#include "link/devicetable.h"

#include <QObject>
#include <QThread>
#include <QTimer>

// Looks for a lost adapter while the console waits for its port: about once a second it looks at
// the PC's device table on a thread of its own, so a slow table (udev, SetupAPI) never holds the
// window thread, reading it whole only when its change stamp moved (a read can take tens of
// milliseconds of CPU; the stamp, a few stat calls or one registry query), and raises found with the name the
// adapter has now (findAdapter: by identity, else by name). It goes on looking, and raising found, until
// stopped: whoever opens the port stops it once that worked. A look already on its way when stopped raises
// nothing.
class PortWatch : public QObject {
    Q_OBJECT
public:
    // The span between two looks.
    static constexpr int LookIntervalMs = 1000;

    // Reads `table` (not owned; it outlives the watch).
    explicit PortWatch(const SerialDeviceTable& table, QObject* parent = nullptr);
    ~PortWatch() override;

    // Looks for `adapter` at once and then every LookIntervalMs.
    void start(const RememberedAdapter& adapter);
    void stop();
    bool watching() const { return timer_.isActive(); }
    // Looks done since the watch was made, and the reads of the whole table among them: a look
    // reads it only when the table's change stamp says it may have changed (or tells nothing),
    // else it gives what the last read found.
    int looks() const { return looks_; }
    int reads() const { return reads_; }

signals:
    void found(const QString& portName);

private:
    void look();

    const SerialDeviceTable& table_;
    RememberedAdapter adapter_;
    QTimer timer_;
    QThread thread_;
    QObject* worker_ = nullptr; // lives in thread_
    quint64 generation_ = 0;    // a look that began under another one raises nothing
    bool looking_ = false;      // a look is on its way
    int looks_ = 0;
    int reads_ = 0;
};
