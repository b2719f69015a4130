// The alerts of the real console, polling on its own 100 ms timer, against the simulator's faults
// over a serial port (on Linux the simulator's virtual port, under Wine a COM port: see
// support/simulatedclocks.h): each raised once, within one rotation of its condition, never
// again while it lasts, cleared once it ends; shown on the clock's panel without moving a control,
// counted in the menu bar's "Zdarzenia" and recorded in the event log.
#include "bus/clocks.h"
#include "bus/frame.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "console/preferenceswindow.h"
#include "eventlog/eventlog.h"
#include "link/clockbus.h"
#include "link/timing.h"
#include "maintenance/zmienadres.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/simulatedclocks.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Frames to each clock as the console's bus writes them, in order, with when each began.
class ClockFrames : public ClockBusObserver {
public:
    void sent(const QByteArray& frame, qint64 nanos) override {
        const int address = quint8(frame.at(1));
        // A clock in real-time-clock mode is addressed as n + 16 × n.
        const int clock = address & 0x0F;
        if (frame.size() > 1 && bus::isClockAddress(clock) && (address >> 4 == 0 || address >> 4 == clock))
            ++perClock[clock];
        ++all;
        times << nanos;
    }
    void received(const QByteArray&, qint64) override {}
    void dropped(Dropped, QByteArrayView) override {}
    void accepted(QByteArrayView) override {}

    PerClock<int> perClock{};
    int all = 0;
    QList<qint64> times;
};

// An entry of the log with what stood at the moment it was added: the clock's gauge (its replies
// since it was first polled, for a clock that answers all), the frames sent so far.
struct Seen {
    LogEntry entry;
    int clock = 0;
    int gauge = 0;
    PerClock<int> framesTo{};
    int frames = 0;
    qint64 nanos = 0;
};

} // namespace

class TstAlertsE2E : public QObject {
    Q_OBJECT
    TempHome home;
    SimulatedClocks clocks{home.path()};
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<EventLog> log;
    std::unique_ptr<TForm1> form;
    ClockFrames frames;
    QList<Seen> seen;
    qint64 connectedNanos = 0;
    QMap<QString, QRect> layoutBeforeAlert;

    // Starts the simulator with `options` and connects a fresh console to it by START.
    bool connectTo(const QStringList& options) {
        if (!clocks.available() || !clocks.start(options))
            return false;
        form = std::make_unique<TForm1>(systemDeviceTable());
        recorder->shown.clear(); // no settings file yet: the start-up's box is no concern here
        auto* ports = control<QComboBox>(*form, "ComCombo");
        if (ports->findText(clocks.portName()) < 0)
            return false;
        ports->setCurrentIndex(ports->findText(clocks.portName()));
        form->bus().setObserver(&frames);
        QObject::connect(log.get(), &EventLog::added, form.get(), [this](const LogEntry& entry) {
            Seen s{entry, clockOf(entry), 0, frames.perClock, frames.all, monotonicNanos()};
            if (s.clock)
                s.gauge = form->clockPanel(s.clock)->gauge();
            // The window as the first alert finds it, before anything shows it.
            if (entry.kind == EventKind::AlertRaised && layoutBeforeAlert.isEmpty())
                layoutBeforeAlert = layout();
            seen << s;
        });
        control<QPushButton>(*form, "Button_polacz")->click();
        connectedNanos = monotonicNanos();
        return form->isConnected();
    }

    static int clockOf(const LogEntry& entry) {
        static const QRegularExpression nr(QStringLiteral("^Zegar nr (\\d) "));
        const QRegularExpressionMatch match = nr.match(entry.text);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // The alert entries seen so far: raised (true) or cleared, of `name`, for `clock` (0: any).
    QList<Seen> alerts(bool raised, const QString& name, int clock = 0) const {
        QList<Seen> found;
        for (const Seen& s : seen)
            if (s.entry.kind == (raised ? EventKind::AlertRaised : EventKind::AlertCleared) &&
                s.entry.text.contains(name) && (clock == 0 || s.clock == clock))
                found << s;
        return found;
    }

    // The main window's controls, each by its path of names, with its place and size.
    QMap<QString, QRect> layout() const {
        QMap<QString, QRect> places;
        for (const QWidget* w : form->findChildren<QWidget*>())
            if (!w->objectName().isEmpty())
                places.insert(w->objectName() + QLatin1Char('@') +
                                  QString::fromLatin1(w->metaObject()->className()),
                              QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()));
        places.insert(QStringLiteral("TForm1"), QRect(QPoint(), form->size()));
        return places;
    }

    // Opens "Opcje" → "Preferencje" as the operator does, sets what `set` sets there and presses OK.
    void setPreferences(const std::function<void(PreferencesWindow&)>& set) {
        bool done = false;
        QTimer::singleShot(0, form.get(), [&] {
            PreferencesWindow* window = form->findChild<PreferencesWindow*>();
            QVERIFY(window && window->isModal() && window->isVisible());
            set(*window);
            control<QDialogButtonBox>(*window, "buttons")->button(QDialogButtonBox::Ok)->click();
            done = true;
        });
        control<QAction>(*form, "preferencesAction")->trigger();
        QVERIFY(done);
    }

    QString menuText() const { return control<QAction>(*form, "eventLogAction")->text(); }

private slots:
    void init() {
        recorder = std::make_unique<RecordingPrompts>();
        log = std::make_unique<EventLog>();
        setEventLog(log.get());
        frames = {};
        seen.clear();
        layoutBeforeAlert.clear();
    }
    void cleanup() {
        if (form)
            form->bus().setObserver(nullptr);
        form.reset();
        clocks.end();
        setEventLog(nullptr);
        log.reset();
        recorder.reset();
    }

    // Clock 4's supply at 9,50 V: raised with its first reply, once; nothing raised for the others
    // while their gauges still climb from 0 (below 50 % for their first fifty replies), nor for
    // clock 2 showing its real-time clock. Limits set below 9,50 V in "Preferencje" clear it with
    // its next reply.
    void lowVoltage() {
        QVERIFY(connectTo({QStringLiteral("--volts"), QStringLiteral("12.0,12.0,12.0,9.5")}));
        control<QPushButton>(*form, "BtnZ2")->click();
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia"));

        QTRY_COMPARE_WITH_TIMEOUT(alerts(true, QStringLiteral("napięcie"), 4).size(), 1, 15000);
        const Seen raised = alerts(true, QStringLiteral("napięcie"), 4).first();
        QVERIFY2(raised.gauge >= 1 && raised.gauge <= 2, qPrintable(QString::number(raised.gauge)));
        QCOMPARE(raised.entry.text,
                 QStringLiteral("Zegar nr 4 „Zegar 4”: niskie napięcie zasilania (napięcie 9,50 V)"));
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia (1)"));
        QCOMPARE(form->clockPanel(4)->alerts(), QStringList{"niskie napięcie zasilania (napięcie 9,50 V)"});
        QVERIFY(form->clockPanel(4)->toolTip().contains(QStringLiteral("niskie napięcie zasilania")));
        for (int clock = 1; clock <= 3; ++clock)
            QVERIFY(form->clockPanel(clock)->alerts().isEmpty());
        // Nothing moved or changed size, the menu bar's longer item included (the voltage readouts
        // take their text's width with each clock's first reply, all of them before clock 4's).
        const QMap<QString, QRect> before = layoutBeforeAlert;
        QCOMPARE(layout(), before);

        // It lasts: no second entry; the others' gauges are still low, and nothing is raised for them.
        QTest::qWait(3000);
        QCOMPARE(alerts(true, QString()).size(), 1);
        QVERIFY2(form->clockPanel(1)->gauge() < 50,
                 qPrintable(QString::number(form->clockPanel(1)->gauge())));
        QVERIFY(form->clockPanel(2)->gauge() >= 5); // its real-time clock has answered, within the limit

        const int gaugeBefore = form->clockPanel(4)->gauge();
        setPreferences([](PreferencesWindow& window) {
            control<QDoubleSpinBox>(window, "lowVoltage")->setValue(9.0);
            control<QDoubleSpinBox>(window, "voltageClear")->setValue(9.2);
        });
        QTRY_COMPARE_WITH_TIMEOUT(alerts(false, QStringLiteral("napięcie"), 4).size(), 1, 10000);
        const Seen cleared = alerts(false, QStringLiteral("napięcie"), 4).first();
        QVERIFY2(cleared.gauge - gaugeBefore <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(gaugeBefore).arg(cleared.gauge)));
        QCOMPARE(cleared.entry.text,
                 QStringLiteral("Zegar nr 4 „Zegar 4”: niskie napięcie zasilania: koniec (napięcie 9,50 V)"));
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia"));
        QVERIFY(form->clockPanel(4)->alerts().isEmpty());
        QVERIFY(form->clockPanel(4)->toolTip().isEmpty());
        QCOMPARE(layout(), before);
        QCOMPARE(alerts(true, QString()).size(), 1);
        QCOMPARE(recorder->boxes(), QStringList{});
    }

    // Clock 3 never answers: raised 3 s after polling began (within one rotation of it), once.
    // Clock 4 given address 3 in "Zmiana adresu" answers for it: cleared; and now clock 4 is the one
    // that does not answer. STOP clears what is raised.
    void silentClock() {
        QVERIFY(connectTo({QStringLiteral("--silent"), QStringLiteral("3")}));
        QTRY_COMPARE_WITH_TIMEOUT(alerts(true, QStringLiteral("brak odpowiedzi"), 3).size(), 1, 15000);
        const Seen raised = alerts(true, QStringLiteral("brak odpowiedzi"), 3).first();
        const qint64 conditionBegan = connectedNanos + 3'000'000'000LL;
        QVERIFY2(raised.nanos >= conditionBegan,
                 qPrintable(QString::number((raised.nanos - connectedNanos) / 1e6)));
        // Frames sent between the condition and the alert: no more than one rotation's.
        const qsizetype framesAfter =
            std::count_if(frames.times.cbegin(), frames.times.cbegin() + raised.frames,
                          [&](qint64 t) { return t >= conditionBegan; });
        QVERIFY2(framesAfter <= bus::ClockCount + 1, qPrintable(QString::number(framesAfter)));
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia (1)"));

        QTest::qWait(2000);
        QCOMPARE(alerts(true, QString()).size(), 1);

        {
            const std::unique_ptr<TFAdresy> window = form->addressWindow();
            control<QComboBox>(*window, "TerazAdres")->setCurrentIndex(3);
            control<QComboBox>(*window, "NowyAdres")->setCurrentIndex(2);
            window->Button1Click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(alerts(false, QStringLiteral("brak odpowiedzi"), 3).size(), 1, 10000);
        QCOMPARE(alerts(false, QStringLiteral("brak odpowiedzi"), 3).first().entry.text,
                 QStringLiteral("Zegar nr 3 „Zegar 3”: brak odpowiedzi: koniec (zegar znów odpowiada)"));
        QTRY_COMPARE_WITH_TIMEOUT(alerts(true, QStringLiteral("brak odpowiedzi"), 4).size(), 1, 10000);
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia (1)"));
        bool addressLogged = false;
        for (const LogEntry& entry : log->entries())
            addressLogged =
                addressLogged ||
                (entry.kind == EventKind::AddressChange &&
                 entry.text == QStringLiteral("Zmiana adresu zegara z 4 na 3: polecenie wysłane."));
        QVERIFY(addressLogged);

        control<QPushButton>(*form, "Button2")->click();
        QCOMPARE(alerts(false, QStringLiteral("brak odpowiedzi"), 4).size(), 1);
        QCOMPARE(alerts(false, QStringLiteral("brak odpowiedzi"), 4).first().entry.text,
                 QStringLiteral("Zegar nr 4 „Zegar 4”: brak odpowiedzi: koniec (rozłączono)"));
        QCOMPARE(menuText(), QStringLiteral("Zdarzenia"));
        QVERIFY(form->clockPanel(4)->alerts().isEmpty());
        QCOMPARE(log->entries().last().kind, EventKind::Disconnected);
        QCOMPARE(alerts(true, QString()).size(), 2);
        QCOMPARE(recorder->boxes(), QStringList{});
    }

    // Four clocks of which 80 % of the replies are lost: the link-quality alert of each is raised
    // as the 20th frame to it is settled (the 21st goes out), not before, whatever its gauge; once
    // each. A limit of 1 % in "Preferencje" clears them.
    void droppedReplies() {
        QVERIFY(connectTo({QStringLiteral("--drop-replies"), QStringLiteral("0.8"), QStringLiteral("--seed"),
                           QStringLiteral("7")}));
        QTRY_COMPARE_WITH_TIMEOUT(alerts(true, QStringLiteral("jakość łącza")).size(), bus::ClockCount,
                                  30000);
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const QList<Seen> raised = alerts(true, QStringLiteral("jakość łącza"), clock);
            QCOMPARE(raised.size(), 1);
            // Raised as the frame after the 20th goes out, before it is written.
            QVERIFY2(
                raised.first().framesTo[clock] >= LinkWindowFrames &&
                    raised.first().framesTo[clock] <= LinkWindowFrames + 1,
                qPrintable(
                    QStringLiteral("clock %1: %2 frames").arg(clock).arg(raised.first().framesTo[clock])));
        }
        QTest::qWait(3000);
        QCOMPARE(alerts(true, QStringLiteral("jakość łącza")).size(), bus::ClockCount);

        setPreferences(
            [](PreferencesWindow& window) { control<QSpinBox>(window, "linkQualityPercent")->setValue(1); });
        QTRY_COMPARE_WITH_TIMEOUT(alerts(false, QStringLiteral("jakość łącza")).size(), bus::ClockCount,
                                  15000);
        QCOMPARE(alerts(true, QStringLiteral("jakość łącza")).size(), bus::ClockCount);
        QCOMPARE(recorder->boxes(), QStringList{});
    }
};

CZAS_TEST_MAIN(TstAlertsE2E)
#include "tst_alerts_e2e.moc"
