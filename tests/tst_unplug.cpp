#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/lostline.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

// The adapter pulled out while the console polls: one report, the console disconnected and idle,
// and START works again once the port is back.
class TstUnplug : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void unpluggedThenPluggedBackIn() {
        RecordingPrompts recorder;
        auto first = std::make_unique<SimProcess>(
            QStringLiteral("clocksim"),
            QStringList{QStringLiteral("--hangup-after-bytes"), QStringLiteral("240")});
        QVERIFY(first->isReady());
        TForm1 form(systemDeviceTable());
        QCOMPARE(control<QComboBox>(form, "ComCombo")->currentText(), QStringLiteral("clocksim"));
        recorder.shown.clear(); // the missing settings file at start-up
        control<QPushButton>(form, "Button_polacz")->click();
        QVERIFY(form.comPort().Connected());
        QTRY_VERIFY_WITH_TIMEOUT(form.clockPanel(1)->gauge() >= 2, 5000);

        // Idle afterwards: the timer ticks on, but nothing spins on the dead line.
        const QString fault = lostLineFault(form, recorder, 15000, 2000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // Plugged back in: the name is free once the first simulator has ended.
        first.reset();
        SimProcess second(QStringLiteral("clocksim"), {});
        QVERIFY(second.isReady());
        const int gaugeBefore = form.clockPanel(1)->gauge();
        QElapsedTimer sinceStart;
        sinceStart.start();
        control<QPushButton>(form, "Button_polacz")->click();
        QVERIFY(form.comPort().Connected());
        QCOMPARE(control<QLineEdit>(form, "Edit_status")->text(), QStringLiteral("POŁĄCZONY"));
        QTRY_VERIFY_WITH_TIMEOUT(form.clockPanel(1)->gauge() >= gaugeBefore + 3, 10000);
        qInfo("clock 1's gauge up by 3 %lld ms after START", sinceStart.elapsed());
        QCOMPARE(recorder.boxes().size(), 1);
    }
};

CZAS_TEST_MAIN(TstUnplug)
#include "tst_unplug.moc"
