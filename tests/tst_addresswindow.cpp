/*
 * Drives the address-change window TFAdresy the way an operator would, filling its two lists by
 * typing or by index and then pressing its send button. Valid choices must put one frame on a
 * virtual serial line, close the window and turn polling back on. Typed text that is no address
 * must raise one error box, send nothing and leave the window open. Two further tests run on a
 * connected console: a line lost while the window is open must keep polling off after it closes,
 * and each opening from the menu must start with fresh lists.
 */
#include "console/czasomir.h"
#include "link/clockbus.h"
#include "link/serialport.h"
#include "maintenance/zmienadres.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/hex.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Replaces a list's text as the operator's typing would; "#n" chooses entry n instead.
void enter(QComboBox* list, const QString& what) {
    // "#n" sets the list's index directly, so "#3" picks the fourth entry; in the rows below,
    // index n stands for address n + 1.
    if (what.startsWith('#')) {
        list->setCurrentIndex(what.mid(1).toInt());
        return;
    }
    // Selecting all and deleting empties the editable text first, so the typed keys replace the
    // initial value instead of adding to it; an empty `what` leaves the list empty.
    list->lineEdit()->selectAll();
    list->lineEdit()->del();
    QTest::keyClicks(list->lineEdit(), what);
}
} // namespace

class TstAddressWindow : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Each row: the clock in real-time-clock mode (0 for none), what the two lists are given
    // ("" leaves the initial "1" and "2"), and the frame on the wire.
    void sendsTheChange_data() {
        QTest::addColumn<int>("rtcClock");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("as opened: clock 1 to 2") << 0 << ""
                                                 << "" << hex("5A 01 02 01 02 60");
        QTest::newRow("clock 2 in rtc mode to 4") << 2 << "#1"
                                                  << "#3" << hex("5A 22 02 01 04 83");
        QTest::newRow("3 to 3 all the same") << 0 << "#2"
                                             << "#2" << hex("5A 03 02 01 03 63");
        QTest::newRow("typed entries count as chosen") << 0 << "4"
                                                       << "1" << hex("5A 04 02 01 01 62");
    }
    void sendsTheChange() {
        QFETCH(int, rtcClock);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QByteArray, frame);

        VirtualPort line;
        QVERIFY(line.isValid());
        ConsoleState state;
        // With rtcClock 0 this writes index 0 only, so none of clocks 1..4 is in real-time-clock
        // mode.
        state.RtcMode[rtcClock] = rtcClock ? 1 : 0;
        SerialPort port;
        // The bus opens the virtual line by the name the first lambda returns; the other three
        // callbacks are left empty.
        ClockBus bus(port, state, {[&line] { return line.name(); }, {}, {}, {}});
        RecordingPrompts prompts;
        // The send callback routes the window's request through the real bus, so the frame ends up
        // readable on `line`.
        TFAdresy window(
            state, [&bus](quint8 address, const QByteArray& payload) { bus.SendToClock(address, payload); });
        window.show();
        if (!current.isEmpty())
            enter(control<QComboBox>(window, "TerazAdres"), current);
        if (!next.isEmpty())
            enter(control<QComboBox>(window, "NowyAdres"), next);
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);

        // Reading exactly the expected length and comparing as spaced hex makes any mismatch print
        // byte by byte.
        QCOMPARE(line.read(frame.size()).toHex(' '), frame.toHex(' '));
        QCOMPARE(prompts.boxes(), QStringList{});
        // A successful send both closes the window and turns polling back on.
        QVERIFY(!window.isVisible());
        QCOMPARE(int(state.PollingEnabled), 1);
    }

    // Typed text that is no clock address 1..4 sends nothing: an error box, and the window stays.
    void refusesTypedText_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::newRow("current 0") << "0"
                                   << "";
        QTest::newRow("new 0") << ""
                               << "0";
        QTest::newRow("current 5") << "5"
                                   << "";
        QTest::newRow("new empty") << ""
                                   << "";
        QTest::newRow("new 12") << "1"
                                << "12";
        QTest::newRow("current a letter") << "a"
                                          << "2";
    }
    void refusesTypedText() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        ConsoleState state;
        RecordingPrompts prompts;
        int sent = 0;
        TFAdresy window(state, [&sent](quint8, const QByteArray&) { ++sent; });
        window.show();
        // Unlike sendsTheChange, both lists are always entered here, so an empty string clears a
        // list instead of keeping its initial value.
        enter(control<QComboBox>(window, "TerazAdres"), current);
        enter(control<QComboBox>(window, "NowyAdres"), next);
        window.Button1Click();
        QCOMPARE(sent, 0);
        QCOMPARE(prompts.boxes(), QStringList{"error: Adres musi być liczbą od 1 do 4"});
        QVERIFY(window.isVisible());
        // The window never closed, so polling keeps the 0 it started with.
        QCOMPARE(int(state.PollingEnabled), 0);
    }

    // A line lost while the window is open has disconnected the console: closing the window must
    // not start polling a port that is gone.
    void lineLostWhileOpenKeepsPollingOff() {
        ConnectedConsole console;
        TForm1& form = console.form;
        QVERIFY(console.line->isValid());
        QCOMPARE(int(form.state().PollingEnabled), 1);

        auto window = form.addressWindow();
        window->show();
        // The console notices the hang-up only later, so the status text is polled with
        // QTRY_VERIFY before the window is closed.
        console.line->hangUp();
        QTRY_VERIFY(control<QLineEdit>(form, "Edit_status")->text() == QStringLiteral("ROZŁĄCZONY"));
        window->close();
        QCOMPARE(int(form.state().PollingEnabled), 0);
        // Losing the line and closing the window together may bring only one error box.
        QCOMPARE(console.prompts.boxes().filter(QStringLiteral("error: ")).size(), 1);
    }

    // Every opening from the menu starts with "1" and "2", whatever the last one was left at.
    void menuOpensAFreshWindowEachTime() {
        ConnectedConsole console;
        TForm1& form = console.form;
        QVERIFY(form.isConnected());
        QStringList seen;
        for (int opening = 0; opening < 2; ++opening) {
            // The timer is queued before trigger() and fires inside the window's modal loop, where
            // activeModalWidget() is the open window; with no modal window up, nothing is recorded
            // and the final comparison fails.
            QTimer::singleShot(0, [&] {
                auto* w = qobject_cast<TFAdresy*>(QApplication::activeModalWidget());
                if (!w)
                    return;
                // Each line records the title, both list texts and PollingEnabled, which reads 0
                // while the window is open.
                seen << QString("%1 %2 %3 %4")
                            .arg(w->windowTitle(), control<QComboBox>(*w, "TerazAdres")->currentText(),
                                 control<QComboBox>(*w, "NowyAdres")->currentText())
                            .arg(form.state().PollingEnabled);
                // Leaving the lists at the fourth entry and a typed 7 means a reused window would
                // show those values at the second opening.
                enter(control<QComboBox>(*w, "TerazAdres"), "#3");
                enter(control<QComboBox>(*w, "NowyAdres"), "7");
                w->close();
            });
            control<QAction>(form, "Zmianaadresu1")->trigger();
            QCOMPARE(int(form.state().PollingEnabled), 1);
            // Once trigger returns, polling is on again and the form holds no TFAdresy child, so
            // each opening builds a new window.
            QVERIFY(form.findChildren<TFAdresy*>().isEmpty());
        }
        QCOMPARE(seen, (QStringList{"FAdresy 1 2 0", "FAdresy 1 2 0"}));
    }
};

CZAS_TEST_MAIN(TstAddressWindow)
#include "tst_addresswindow.moc"
