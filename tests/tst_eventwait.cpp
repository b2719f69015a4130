// waitForEvents: a handler waiting for something to happen goes on once the event that brings it has
// been handled, however that event was handed out, and not at the next unrelated event. Each case
// is a chain of posted events started from another thread, as the serial line's receive event is
// (the read's completion is noticed on a thread of Qt's pool, which posts to the window thread).
//
// Under Wine (Qt's Windows event dispatcher) and on Qt's plain Unix dispatcher (QT_NO_GLIB=1, a
// second run in CTest) a plain processEvents(WaitForMoreEvents) sleeps past the awaited event in
// each case; the GLib dispatcher of a Linux desktop does not.
#include "shell/eventwait.h"
#include "support/czastest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <thread>

class TstEventWait : public QObject {
    Q_OBJECT

private slots:
    void endsOnceTheAwaitedEventIsHandled_data() {
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("nestedAfterwards");
        QTest::newRow("one posted event") << 1 << false;
        // Longer than the Windows serial line's was: the read's notice, then bytesArrived queued.
        QTest::newRow("a chain of three posted events") << 3 << false;
        // The link before the awaited event also posts a handler that processes events itself, as
        // the poll tick does: handed out in the same pass after the awaited event, it takes the
        // wake-up message that pass had left.
        QTest::newRow("a handler processing events after the awaited one") << 2 << true;
    }
    void endsOnceTheAwaitedEventIsHandled() {
        QFETCH(int, links);
        QFETCH(bool, nestedAfterwards);
        constexpr int Rounds = 20;
        // Far below the two seconds of a wait that slept on, and above any pause a busy machine
        // gives a thread that is not sleeping.
        constexpr qint64 SleptOnMs = 500;
        // A wait that goes on sleeping after the awaited event has been handled is woken by
        // nothing else here but this, after seconds (a Windows timer message, not a posted event).
        QTimer watchdog;
        watchdog.setInterval(2000);
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] {});
        // How long after the awaited event had been handled each wait returned: at once, if it
        // did not sleep on.
        QElapsedTimer clock;
        clock.start();
        qint64 handledAt = 0;
        qint64 longestMs = 0;
        int waits = 0;

        for (int round = 0; round < Rounds && longestMs < SleptOnMs; ++round) {
            bool arrived = false;
            // Posts the link `left` links before the end of the chain; the last one is awaited.
            std::function<void(int)> post = [&](int left) {
                QMetaObject::invokeMethod(
                    this,
                    [&, left] {
                        if (left == 1) {
                            arrived = true;
                            handledAt = clock.elapsed();
                            return;
                        }
                        post(left - 1);
                        if (left == 2 && nestedAfterwards)
                            QMetaObject::invokeMethod(
                                this, [] { QCoreApplication::processEvents(); }, Qt::QueuedConnection);
                    },
                    Qt::QueuedConnection);
            };
            std::thread far([&] { post(links); });
            watchdog.start();
            const QDeadlineTimer patience(30000);
            while (!arrived && !patience.hasExpired()) {
                waitForEvents([&] { return arrived; });
                ++waits;
            }
            watchdog.stop();
            far.join();
            QVERIFY(arrived);
            longestMs = std::max(longestMs, clock.elapsed() - handledAt);
            QCoreApplication::processEvents(); // what the chain left, before the next round
        }
        QVERIFY2(longestMs < SleptOnMs, qPrintable(QStringLiteral("%1 ms").arg(longestMs)));
        // Each wait slept until something came: a wait that woke for nothing would spin.
        QVERIFY2(waits <= Rounds * (links + 3), qPrintable(QString::number(waits)));
    }
};

CZAS_TEST_MAIN(TstEventWait)
#include "tst_eventwait.moc"
