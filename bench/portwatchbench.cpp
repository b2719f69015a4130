// What the wait for a lost port costs: the process's CPU time while a PortWatch looks for an adapter
// that is not there (once a second, on its own thread), as a share of one core, and the CPU time of
// one read of this PC's device table. Usage: portwatchbench [seconds, 10 by default].
#include "link/portwatch.h"
#include "support/cputime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const auto table = systemDeviceTable();

    constexpr int Reads = 200;
    const double readStart = processCpuSeconds();
    int listed = 0;
    for (int i = 0; i < Reads; ++i)
        listed = int(table->read().value_or(QList<SerialDevice>{}).size());
    const double perRead = (processCpuSeconds() - readStart) / Reads;
    constexpr int Stamps = 2000;
    const double stampStart = processCpuSeconds();
    for (int i = 0; i < Stamps; ++i)
        table->changeStamp();
    const double perStamp = (processCpuSeconds() - stampStart) / Stamps;

    // The same span with nothing to do: what the process costs idle.
    const double idleStart = processCpuSeconds();
    {
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
    }
    const double idleShare = 100.0 * (processCpuSeconds() - idleStart) / seconds;

    // The first look reads the whole table; the cost that lasts is that of the looks after it,
    // measured from the second look on.
    PortWatch watch(*table);
    watch.start({QStringLiteral("czasomir-no-such-port"), QStringLiteral("USB\\VID_FFFF&PID_FFFF\\NONE")});
    double start = 0;
    int looksBefore = 0;
    QElapsedTimer wall;
    QTimer::singleShot(PortWatch::LookIntervalMs / 2, &app, [&] {
        start = processCpuSeconds();
        looksBefore = watch.looks();
        wall.start();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    const double used = processCpuSeconds() - start;
    const double share = 100.0 * used / (wall.elapsed() / 1000.0);
    std::printf("device table: %d ports listed, %.3f ms CPU per read (%d reads)\n", listed, perRead * 1000,
                Reads);
    std::printf("change stamp: %.4f ms CPU each (%d); the process idle: %.4f %% of a core\n", perStamp * 1000,
                Stamps, idleShare);
    std::printf(
        "waiting for a port: %d looks in %.1f s (%d reads of the table in all), %.4f s CPU, %.4f %% of a "
        "core\n",
        watch.looks() - looksBefore, wall.elapsed() / 1000.0, watch.reads(), used, share);
    return 0;
}
