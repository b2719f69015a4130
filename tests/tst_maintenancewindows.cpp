#include "console/czasomir.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "support/connectedconsole.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// One of the two maintenance windows as the menu opens it, and the button that sends from it;
// the firmware window with a good firmware file chosen, so that "Start" is enabled.
struct MaintenanceWindow {
    std::unique_ptr<QDialog> window;
    QPushButton* sendButton = nullptr;
};

MaintenanceWindow openWindow(ConnectedConsole& console, const QString& which) {
    if (which == QStringLiteral("address")) {
        auto window = console.form.addressWindow();
        QPushButton* button = control<QPushButton>(*window, "Button1");
        return {std::move(window), button};
    }
    auto window = console.form.firmwareWindow();
    console.prompts.nextFile =
        writeFile(console.home.path() + QStringLiteral("/fw.zfr"), firmwareFile(QByteArray(100, '\x5A')));
    window->Button1Click();
    QPushButton* button = control<QPushButton>(*window, "ButtonStart");
    return {std::move(window), button};
}

// One of the two windows made on its own over `state`, as the console makes it, sending through
// `send`.
std::unique_ptr<QDialog> windowOnItsOwn(const QString& which, ConsoleState& state, SendToClockFunction send,
                                        FileBuffer& buffer) {
    if (which == QStringLiteral("address"))
        return std::make_unique<TFAdresy>(state, std::move(send));
    return std::make_unique<TFUstawienia>(state, std::move(send), buffer);
}

void addWindowRows() {
    QTest::addColumn<QString>("which");
    QTest::newRow("firmware window") << QStringLiteral("firmware");
    QTest::newRow("address window") << QStringLiteral("address");
}

const QString ConnectionLost =
    QStringLiteral("error: Utracono połączenie z portem COM, nic nie zostało wysłane.\n"
                   "Zamknij to okno i połącz się ponownie przyciskiem START w oknie głównym.");

} // namespace

// The maintenance windows over the main window's line: a console that shows "ROZŁĄCZONY" sends
// nothing, whatever its port does meanwhile.
class TstMaintenanceWindows : public QObject {
    Q_OBJECT

private slots:
    // The adapter is pulled out while the window is open and plugged back in before the
    // operator presses the window's button: nothing goes out on the line that came back, the
    // window says why, and once it is closed the ticks send nothing either.
    void lostLineSendsNothing_data() { addWindowRows(); }
    void lostLineSendsNothing() {
        QFETCH(QString, which);
        ConnectedConsole console;
        QVERIFY(console.line->isValid());
        QVERIFY(console.form.isConnected());
        MaintenanceWindow opened = openWindow(console, which);
        QVERIFY(opened.sendButton->isEnabled());
        opened.window->show();

        console.line->hangUp();
        QTRY_COMPARE(control<QLineEdit>(console.form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
        console.line.emplace(QStringLiteral("testport"));
        QVERIFY(console.line->isValid());
        console.prompts.shown.clear();
        control<QTimer>(console.form, "Timer")->start(); // the ticks go on, as in the program

        QTest::mouseClick(opened.sendButton, Qt::LeftButton);

        QCOMPARE(console.line->read(1, 300).toHex(' '), QByteArray());
        QCOMPARE(console.prompts.boxes(), QStringList{ConnectionLost});
        QVERIFY(opened.window->isVisible());
        opened.window->close();
        QVERIFY(!opened.window->isVisible());
        QCOMPARE(int(console.form.state().PollingEnabled), 0);
        QCOMPARE(console.line->read(1, 500).toHex(' '), QByteArray()); // five ticks
        QVERIFY(!console.form.comPort().Connected());
        QCOMPARE(control<QLineEdit>(console.form, "Edit_status")->text(), QStringLiteral("ROZŁĄCZONY"));
    }

    // The close box: nothing sent, and polling, held off while the window is open, resumes.
    void closeBoxSendsNothingAndResumesPolling_data() { addWindowRows(); }
    void closeBoxSendsNothingAndResumesPolling() {
        QFETCH(QString, which);
        TempHome home;
        ConsoleState state;
        state.PollingEnabled = 1;
        FileBuffer buffer;
        int sent = 0;
        const auto window = windowOnItsOwn(
            which, state, [&sent](quint8, const QByteArray&) { ++sent; }, buffer);
        QCOMPARE(int(state.PollingEnabled), 0);
        window->show();
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(int(state.PollingEnabled), 1);
        QCOMPARE(sent, 0);
    }

    // A window made while the console is disconnected (as those made at start-up are) does not
    // turn polling on when it closes.
    void closingLeavesADisconnectedConsoleIdle_data() { addWindowRows(); }
    void closingLeavesADisconnectedConsoleIdle() {
        QFETCH(QString, which);
        ConnectedConsole console(false);
        QVERIFY(!console.form.isConnected());
        MaintenanceWindow opened = openWindow(console, which);
        opened.window->show();
        opened.window->close();
        QCOMPARE(int(console.form.state().PollingEnabled), 0);
        console.tick();
        QCOMPARE(console.line->read(1, 100).toHex(' '), QByteArray());
    }
};

CZAS_TEST_MAIN(TstMaintenanceWindows)
#include "tst_maintenancewindows.moc"
