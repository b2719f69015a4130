/*
 * Runs the real console against a simulator process on a pseudo-terminal. Each test starts
 * SimProcess with options that shape the clocks' behaviour, connects through connectTo, and waits
 * on gauges, labels and the status field. A fresh RecordingPrompts in init keeps each test's
 * message boxes apart.
 */
#include "bus/clocks.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The real console, polling on its own 100 ms timer, against simulated clocks on a real
// pseudo-terminal at the line's own pace.
class TstSimE2E : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;

    // Returns null instead of connecting when the simulator is not ready or its port is not the
    // one selected in the combo, so the caller's QVERIFY stops the test before a click could open
    // another port.
    std::unique_ptr<TForm1> connectTo(const SimProcess& sim) {
        auto form = std::make_unique<TForm1>(systemDeviceTable());
        // Drops any box shown while the window was built, so later counts cover only connecting
        // and polling.
        recorder->shown.clear();
        if (!sim.isReady() ||
            control<QComboBox>(*form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
            return nullptr;
        control<QPushButton>(*form, "Button_polacz")->click();
        return form;
    }

private slots:
    void init() { recorder = std::make_unique<RecordingPrompts>(); }
    void cleanup() { recorder.reset(); }

    void fourClocksPolledInRotation() {
        SimProcess sim(QStringLiteral("clocksim"),
                       {QStringLiteral("--volts"), QStringLiteral("12.0,11.42,11.42,9.5")});
        auto form = connectTo(sim);
        QVERIFY(form);
        // The 15 s limit allows for the line's real pace. The other clocks are then asked for one
        // point less, as slack for where the rotation stood when the wait ended.
        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(4)->gauge() >= 5, 15000);
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            ClockPanel* panel = form->clockPanel(clock);
            QVERIFY2(panel->gauge() >= 4, qPrintable(QString::number(clock)));
            QVERIFY(clockControl<QLineEdit>(*panel, "Z%1czas", clock)->text().contains(QLatin1Char(':')));
        }
        QCOMPARE(control<QLabel>(*form, "Z1Uzas")->text(), QStringLiteral("12,00 V"));
        QCOMPARE(control<QLabel>(*form, "Z2Uzas")->text(), QStringLiteral("11,42 V"));
        QCOMPARE(control<QLabel>(*form, "Z4Uzas")->text(), QStringLiteral("9,50 V"));
        // 9,50 V is under the 10,00 V limit, and a voltage at or below that limit counts as low,
        // so clock 4's label turns red.
        QCOMPARE(control<QLabel>(*form, "Z4Uzas")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(recorder->boxes().isEmpty());
    }

    void silentClockGaugeFalls() {
        SimProcess sim(QStringLiteral("clocksim"), {QStringLiteral("--silent"), QStringLiteral("3")});
        auto form = connectTo(sim);
        QVERIFY(form);
        // Clock 3 starts at 10 so that a fall is visible; at 0 its gauge could not go lower.
        form->state().LinkQuality[3] = 10;
        form->clockPanel(3)->showLinkQuality();
        QTRY_VERIFY_WITH_TIMEOUT(form->clockPanel(1)->gauge() >= 5, 15000);
        // While clock 1 gains five points, the silent clock must have lost at least four.
        QVERIFY(form->clockPanel(3)->gauge() <= 6);
        QCOMPARE(control<QLineEdit>(*form, "Z3czas")->text(), QString());
    }

    void unpluggedLineIsReportedOnce() {
        SimProcess sim(QStringLiteral("clocksim"),
                       {QStringLiteral("--hangup-after-bytes"), QStringLiteral("120")});
        auto form = connectTo(sim);
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(
            control<QLineEdit>(*form, "Edit_status")->text() == QStringLiteral("ROZŁĄCZONY"), 15000);
        // Gives a second report, if one were coming, time to appear before the boxes are counted.
        QTest::qWait(500);
        QCOMPARE(recorder->boxes().size(), 1);
        QVERIFY(recorder->boxes().first().startsWith(QStringLiteral("error: ")));
        QVERIFY(!form->comPort().Connected());
    }
};

CZAS_TEST_MAIN(TstSimE2E)
#include "tst_sim_e2e.moc"
