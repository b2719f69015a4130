/*
 * Checks the simulator's clock model frame by frame. Each data row lists frames with the
 * millisecond at which each arrives, and the test compares only the reply to the last of them. The
 * clock starts at address 2 in stopwatch mode with its real-time clock at 13:05:09. Replies carry
 * the address byte, then stopwatch digits or hours and minutes, then the raw supply bytes. A
 * second test sends one settings frame and reads the settings back through the model's getters.
 */
#include "sim/clockmodel.h"

#include <QTime>
#include <QtTest>

namespace {
constexpr quint16 Raw = 0x0326;
// The rtc's time of day for every clock the helper builds; "poll in rtc mode" at 60000 ms reads
// 13:06, a minute on.
const qint64 StartTimeOfDay = QTime(13, 5, 9).msecsSinceStartOfDay();

// Steps "ms address payload" separated by ';' go to a clock at address 2. Gives the reply to the
// last step as hex of the address byte and the payload, or "none".
QString replyToLastStep(const QString& steps) {
    sim::ClockModel clock(2, Raw, StartTimeOfDay, 0);
    // Overwritten at every step, so only the last step's reply is compared; if the last step gets
    // no reply, the result is "none".
    std::optional<bus::StatusReply> reply;
    for (const QString& step : steps.split(QLatin1Char(';'))) {
        const QStringList parts = step.trimmed().split(QLatin1Char(' '));
        // QStringList::value gives an empty string for a missing part, so a step without a payload
        // sends an empty one, and a bad number reads as 0.
        const qint64 ms = parts.value(0).toLongLong();
        const auto address = static_cast<quint8>(parts.value(1).toUInt(nullptr, 16));
        const QByteArray payload = QByteArray::fromHex(parts.value(2).toLatin1());
        reply = clock.handle(address, payload, ms).reply;
    }
    if (!reply)
        return QStringLiteral("none");
    // toHex writes lower-case, hence "c2" in the expected replies; the steps may use either case,
    // since fromHex reads both.
    return QString::fromLatin1(
        (QByteArray(1, static_cast<char>(reply->addressByte)) + reply->payload).toHex(' '));
}
} // namespace

class TstClockModel : public QObject {
    Q_OBJECT
private slots:
    void answersFrames_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("reply");
        // Voltage bytes 03 26 end every reply.
        QTest::newRow("poll in stopwatch mode") << "0 02 E0"
                                                << "02 00 00 03 26";
        QTest::newRow("poll in rtc mode: hours and minutes") << "60000 22 60"
                                                             << "02 13 06 03 26";
        QTest::newRow("rtc mode, then stopwatch mode again") << "0 22 00; 10 02 00"
                                                             << "02 00 00 03 26";
        QTest::newRow("time broadcast answered by nobody") << "0 FF 313030303030"
                                                           << "none";
        // The rtc runs on from the broadcast time; 61 seconds later it has passed midnight and
        // shows 00:01.
        QTest::newRow("rtc runs on from the broadcast, past midnight") << "0 FF 323335393539; 61000 22 00"
                                                                       << "02 00 01 03 26";
        QTest::newRow("broadcast that is not six digits is ignored") << "0 FF 31323334; 0 22 00"
                                                                     << "02 13 05 03 26";
        QTest::newRow("stopwatch command to all answered by nobody") << "0 00 01"
                                                                     << "none";
        QTest::newRow("frame to another clock not answered") << "0 03 00"
                                                             << "none";
        QTest::newRow("frame to another clock's rtc address not answered") << "0 33 00"
                                                                           << "none";
        // Set to 01:00 and started; 65.5 s later the count is 60 + 65 = 125 s, shown as 02:05, so
        // the half second is dropped.
        QTest::newRow("set to all, start to all, counting up") << "0 00 030100; 0 00 01; 65500 02 00"
                                                               << "02 02 05 03 26";
        QTest::newRow("start command itself is answered") << "0 02 01"
                                                          << "02 00 00 03 26";
        QTest::newRow("set command itself is answered") << "0 22 034559"
                                                        << "02 13 05 03 26";
        // Counting down from 01:00 for 30.5 s leaves 29.5 s, shown as 00:30.
        QTest::newRow("counting down") << "0 02 80; 0 02 030100; 0 02 01; 30500 02 80"
                                       << "02 00 30 03 26";
        QTest::newRow("count down stopped at 00:00 is not red") << "0 02 80"
                                                                << "02 00 00 03 26";
        QTest::newRow("running count down at 00:00 is red") << "0 02 80; 0 02 030005; 0 02 01; 5000 02 80"
                                                            << "82 00 00 03 26";
        // Set to 00:05; 75 s later the count is 70 s past zero, shown as minus 01:10, with first
        // byte c2 where the plain red reply above has 82.
        QTest::newRow("overtime with minus and red") << "0 02 80; 0 02 030005; 0 02 01; 75000 02 80"
                                                     << "c2 01 10 03 26";
        // An hour past zero still reads 09:59, with both marks.
        QTest::newRow("overtime held at -9:59") << "0 02 80; 0 02 01; 3600000 02 80"
                                                << "c2 09 59 03 26";
        QTest::newRow("stop holds the time") << "0 02 01; 10000 02 02; 50000 02 00"
                                             << "02 00 10 03 26";
        QTest::newRow("start while running changes nothing") << "0 02 01; 5000 02 01; 10000 02 00"
                                                             << "02 00 10 03 26";
        QTest::newRow("counting up stops at 99:59") << "0 02 039958; 0 02 01; 10000 02 00"
                                                    << "02 99 59 03 26";
        QTest::newRow("direction change goes on from the time shown")
            << "0 02 00; 0 02 01; 10000 02 80; 14000 02 80"
            << "02 00 06 03 26";
        // Set to 02:00 at 5 s; 3 s later it reads 02:03, still counting.
        QTest::newRow("set while running keeps running") << "0 02 01; 5000 02 030200; 8000 02 00"
                                                         << "02 02 03 03 26";
        QTest::newRow("address change: reply from the new address") << "0 02 0103"
                                                                    << "03 00 00 03 26";
        QTest::newRow("after an address change the new address is answered") << "0 22 0104; 10 44 00"
                                                                             << "04 13 05 03 26";
        QTest::newRow("after an address change the old address is not") << "0 02 0104; 10 02 00"
                                                                        << "none";
        QTest::newRow("address change outside 1..4 ignored") << "0 02 0109; 10 02 00"
                                                             << "02 00 00 03 26";
        QTest::newRow("firmware enter not answered") << "0 02 04"
                                                     << "none";
        QTest::newRow("no poll answered in the loader") << "0 02 04; 10 02 E0"
                                                        << "none";
        // Inside the loader the set-to-all frame is dropped, so after the loader ends the poll
        // still reads 00:00.
        QTest::newRow("stopwatch to all ignored in the loader") << "0 02 04; 0 00 030500; 0 66 4B; 0 02 00"
                                                                << "02 00 00 03 26";
        QTest::newRow("poll answered after the loader ends") << "0 22 04; 0 66 4B; 10 02 E0"
                                                             << "02 00 00 03 26";
    }
    void answersFrames() {
        QFETCH(QString, steps);
        QFETCH(QString, reply);
        QCOMPARE(replyToLastStep(steps), reply);
    }

    void settingsPollKeepsTheSettings_data() {
        QTest::addColumn<int>("settingsByte");
        QTest::addColumn<bool>("countDown");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<bool>("displayOff");
        QTest::newRow("panel default") << 0xE0 << true << 3 << false;
        QTest::newRow("down, dark, off") << 0x88 << true << 0 << true;
        QTest::newRow("one-shot changes nothing") << 0x50 << false << 2 << false;
    }
    void settingsPollKeepsTheSettings() {
        QFETCH(int, settingsByte);
        sim::ClockModel clock(1, Raw, 0, 0);
        // A frame to 0x11 carrying only the settings byte; the last check shows that the clock is
        // left in rtc mode whichever byte is sent.
        clock.handle(0x11, QByteArray(1, static_cast<char>(settingsByte)), 0);
        QTEST(clock.countDown(), "countDown");
        QTEST(clock.brightness(), "brightness");
        QTEST(clock.displayOff(), "displayOff");
        QVERIFY(clock.rtcMode());
    }
};

QTEST_APPLESS_MAIN(TstClockModel)
#include "tst_clockmodel.moc"
