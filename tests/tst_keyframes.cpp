// The frames each key gives on the line, against the simulated clocks' trace: the four stopwatch
// commands to all clocks and to one, a held key, two presses within a tick, digits typed in the
// minutes box. On Linux over the simulator's virtual port, on Windows (under Wine) over a COM port
// that is the simulator's pseudo-terminal (support/simulatedclocks.h).
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/keypress.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedconsole.h"
#include "support/temphome.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
constexpr int Patience = 20000; // ms; only to catch a hang

QString frameOf(int address, const QByteArray& payload) {
    return hexOf(bus::buildFrame(static_cast<quint8>(address), payload));
}

} // namespace

class TstKeyFrames : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<SimulatedConsole> simulated; // one console for every row, on one simulator
    TForm1* console = nullptr;

private slots:
    // The simulator started once, and the console connected to it by the operator's START: each
    // row has its own stretch of the trace.
    void initTestCase() {
        simulated = std::make_unique<SimulatedConsole>(home.path());
        const QString failure = simulated->start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        console = simulated->form.get();
    }
    void cleanupTestCase() { simulated.reset(); }

    void framesOnTheLine_data();
    void framesOnTheLine();
};

void TstKeyFrames::framesOnTheLine_data() {
    QTest::addColumn<QString>("focus"); // the control with the focus, which the keys go to
    QTest::addColumn<Presses>("keys");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("minutes"); // what the minutes box shows after the keys

    const Press f5{Qt::Key_F5}, f6{Qt::Key_F6}, f7{Qt::Key_F7}, f8{Qt::Key_F8};
    const QString button = QStringLiteral("Button3"); // "START": no text box has the focus
    const QString minutesBox = QStringLiteral("Medit");
    QTest::newRow("F5 START to all") << button << Presses{numPad(0), f5}
                                     << QStringList{frameOf(0, bus::StopwatchStart())}
                                     << QStringLiteral("00");
    QTest::newRow("F6 STOP to all") << button << Presses{numPad(0), f6}
                                    << QStringList{frameOf(0, bus::StopwatchStop())} << QStringLiteral("00");
    QTest::newRow("F7 USTAW to all") << button << Presses{numPad(0), f7}
                                     << QStringList{frameOf(0, bus::StopwatchSet("00", "00"))}
                                     << QStringLiteral("00");
    QTest::newRow("F8 ZERUJ to all") << button << Presses{numPad(0), f8}
                                     << QStringList{frameOf(0, bus::StopwatchSet("00", "00"))}
                                     << QStringLiteral("00");
    QTest::newRow("F5 START to clock 2")
        << button << Presses{numPad(2), f5} << QStringList{frameOf(2, bus::StopwatchStart())}
        << QStringLiteral("00");
    QTest::newRow("F6 STOP to clock 3")
        << button << Presses{numPad(3), f6} << QStringList{frameOf(3, bus::StopwatchStop())}
        << QStringLiteral("00");
    QTest::newRow("F7 USTAW to clock 1")
        << button << Presses{numPad(1), f7} << QStringList{frameOf(1, bus::StopwatchSet("00", "00"))}
        << QStringLiteral("00");
    QTest::newRow("F8 ZERUJ to clock 4")
        << button << Presses{numPad(4), f8} << QStringList{frameOf(4, bus::StopwatchSet("00", "00"))}
        << QStringLiteral("00");
    QTest::newRow("F5 held: one START")
        << button << Presses{numPad(1), {Qt::Key_F5, Qt::NoModifier, {}, 8}}
        << QStringList{frameOf(1, bus::StopwatchStart())} << QStringLiteral("00");
    QTest::newRow("F5 twice within a tick: one START")
        << button << Presses{f5, f5} << QStringList{frameOf(0, bus::StopwatchStart())}
        << QStringLiteral("00");
    // In the minutes box the pad's digits type and nothing is sent; the function keys still act.
    QTest::newRow("digit in the minutes box")
        << minutesBox << Presses{numPad(2)} << QStringList{} << QStringLiteral("2");
    QTest::newRow("digits typed, then F7 USTAW")
        << minutesBox << Presses{numPad(1), numPad(2), f7}
        << QStringList{frameOf(0, bus::StopwatchSet("12", "00"))} << QStringLiteral("12");
}

// Each row: a console connected to the simulated clocks on its own 100 ms timer, the target "W"
// and the focus put, the keys pressed; the stopwatch commands the clocks then receive are exactly
// those of the row.
void TstKeyFrames::framesOnTheLine() {
    QFETCH(QString, focus);
    QFETCH(Presses, keys);
    QFETCH(QStringList, frames);
    QFETCH(QString, minutes);

    QVERIFY(console);
    TForm1& form = *console;
    QVERIFY(form.isConnected());
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<QRadioButton>(form, "Z1_4")->click();
    QWidget* to = control<QWidget>(form, focus);
    to->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), to);
    auto* medit = control<QLineEdit>(form, "Medit");
    medit->setText(to == medit ? QString() : QStringLiteral("00")); // typed anew in the box
    QTRY_VERIFY_WITH_TIMEOUT(!receivedFrames(simulated->clocks.trace()).isEmpty(), Patience);
    const int before = receivedFrames(simulated->clocks.trace()).size();
    for (const Press& key : keys)
        press(to, key);
    if (to == medit && frames.isEmpty())
        QCOMPARE(medit->text(), minutes);
    // A command waits at most one tick: six more frames and it is long sent, or never will be.
    QTRY_VERIFY_WITH_TIMEOUT(receivedFrames(simulated->clocks.trace()).size() >= before + 6, Patience);
    QCOMPARE(stopwatchCommandsFrom(simulated->clocks.trace(), before), frames);
    QCOMPARE(medit->text(), minutes);
    if (!frames.isEmpty())
        QVERIFY2(form.lastCommandStatus().contains(QStringLiteral("wysłano")),
                 qPrintable(form.lastCommandStatus()));
    QVERIFY(simulated->prompts->boxes().isEmpty());
}

CZAS_TEST_MAIN(TstKeyFrames)
#include "tst_keyframes.moc"
