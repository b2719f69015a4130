#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/messages.h"
#include "monitor/busmonitorwindow.h"
#include "monitor/capturemodel.h"
#include "support/controls.h"
#include "support/czastest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using monitor::BusCapture;
using monitor::CaptureRow;

namespace {

// A status reply from `clock`: 12:34, 12,00 V.
QByteArray reply(int clock) {
    return bus::buildFrame(static_cast<quint8>(clock), QByteArray::fromHex("1234"
                                                                           "0326"));
}

// One round of traffic, ten rows: a settings poll to each clock and its reply, a stopwatch start
// for all clocks and the time of day.
void round(BusCapture& capture, bus::FrameParser& parser) {
    for (int clock = 1; clock <= 4; ++clock) {
        capture.sent(bus::buildFrame(static_cast<quint8>(clock), bus::SettingsPoll(0xE0)), 0);
        const QByteArray bytes = reply(clock);
        capture.received(bytes, 0);
        parser.feed(bytes);
    }
    capture.sent(bus::buildFrame(0x00, QByteArray::fromHex("01")), 0);
    capture.sent(bus::buildFrame(0xFF, QByteArray("130509")), 0);
}

} // namespace

// "Wstrzymaj" holds the bus monitor's list while the capture goes on: a filter chosen while it is
// down applies to what was captured up to the press, and the rows that came since show only once
// it is released.
class TstMonitorPause : public QObject {
    Q_OBJECT

private slots:
    void filterWhilePausedKeepsToTheRowsBeforeThePause_data() {
        QTest::addColumn<int>("clock");     // "Zegar:" 0 for "Wszystkie"
        QTest::addColumn<int>("direction"); // "Kierunek:" 0 "Oba", 1 "Wysłane", 2 "Odebrane"
        QTest::addColumn<bool>("hidePolls");
        QTest::addColumn<int>("rowsPerRound"); // of the ten rows of a round, those the filter shows

        QTest::newRow("clock 2") << 2 << 0 << false << 4; // its poll and reply, the two frames to all
        QTest::newRow("sent") << 0 << 1 << false << 6;
        QTest::newRow("received") << 0 << 2 << false << 4;
        QTest::newRow("polls hidden") << 0 << 0 << true << 2;
        QTest::newRow("clock 3, sent, polls hidden") << 3 << 1 << true << 2;
        QTest::newRow("clock 4, received") << 4 << 2 << false << 1;
        QTest::newRow("back to every row") << 0 << 0 << false << 10;
    }
    void filterWhilePausedKeepsToTheRowsBeforeThePause() {
        QFETCH(int, clock);
        QFETCH(int, direction);
        QFETCH(bool, hidePolls);
        QFETCH(int, rowsPerRound);

        // Room for three rounds and a half: while the list is paused the capture drops the oldest
        // rows from before the pause, which the paused list still holds.
        constexpr int Bound = 35;
        BusMonitorWindow window(nullptr, Bound);
        BusCapture& capture = window.capture();
        bus::FrameParser parser;
        parser.setObserver(&capture);
        const monitor::CaptureModel& list = window.model();
        auto* clockFilter = control<QComboBox>(window, "clockFilter");
        auto* directionFilter = control<QComboBox>(window, "directionFilter");
        auto* hidePollsBox = control<QCheckBox>(window, "hidePolls");
        auto* pause = control<QPushButton>(window, "pauseButton");

        // A filter other than the one asked for, so that choosing it is a change.
        clockFilter->setCurrentIndex(clock == 1 ? 2 : 1);
        round(capture, parser);
        round(capture, parser);
        window.refresh();
        round(capture, parser); // captured before the press, not yet in the list
        pause->click();
        QVERIFY(pause->isChecked());
        const qint64 pausedAt = capture.endSerial();
        QCOMPARE(pausedAt, 30);

        round(capture, parser);
        round(capture, parser);
        window.refresh();
        QCOMPARE(capture.firstSerial(), 50 - Bound); // rows from before the pause have gone

        clockFilter->setCurrentIndex(clock);
        directionFilter->setCurrentIndex(direction);
        hidePollsBox->setChecked(hidePolls);
        window.refresh();
        QCOMPARE(list.rowCount(), 3 * rowsPerRound);
        for (int i = 0; i < list.rowCount(); ++i) {
            QVERIFY2(list.row(i).serial < pausedAt,
                     qPrintable(QStringLiteral("row %1").arg(list.row(i).serial)));
            QVERIFY(list.filter().shows(list.row(i)));
            if (i > 0)
                QVERIFY(list.row(i - 1).serial < list.row(i).serial);
        }

        // Released, the list goes on with what the capture still holds, under the same filter.
        pause->click();
        QVERIFY(!pause->isChecked());
        int stillHeld = 0;
        for (const CaptureRow& row : capture.rows())
            stillHeld += list.filter().shows(row);
        QCOMPARE(list.rowCount(), stillHeld);
        QVERIFY(list.rowCount() == 0 || list.row(list.rowCount() - 1).serial >= pausedAt);
    }

    // The press itself takes in what was captured up to it: the list stands at the moment of the
    // pause, not at its last redraw.
    void pauseHoldsEverythingCapturedBeforeThePress() {
        BusMonitorWindow window;
        bus::FrameParser parser;
        parser.setObserver(&window.capture());
        round(window.capture(), parser);
        window.refresh();
        round(window.capture(), parser);
        control<QPushButton>(window, "pauseButton")->click();
        QCOMPARE(window.model().rowCount(), 20);
        round(window.capture(), parser);
        window.refresh();
        QCOMPARE(window.model().rowCount(), 20);
    }
};

CZAS_TEST_MAIN(TstMonitorPause)
#include "tst_monitorpause.moc"
