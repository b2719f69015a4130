// Return on a focused button presses it in every dialog of the console, as on the desktop; Return
// elsewhere in a dialog presses no button (no button is a dialog's default).
#include "console/czasomir.h"
#include "console/pomoc.h"
#include "link/jakiecomy.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

class TstDialogKeys : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Each row: the dialog and its button, and the key pressed while the button has the focus.
    void returnPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        for (const char* button :
             {"port list: Odświerz", "firmware: Plik", "address: Zmień adres", "help: Zamknij"})
            QTest::newRow(button) << QString::fromUtf8(button) << int(Qt::Key_Return);
        QTest::newRow("address: Zmień adres, keypad Enter")
            << QStringLiteral("address: Zmień adres") << int(Qt::Key_Enter);
    }
    void returnPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        RecordingPrompts prompts;
        auto devices = std::make_shared<FakeDeviceTable::Contents>();
        TForm1 form(std::make_unique<FakeDeviceTable>(devices));
        ConsoleState state;
        FileBuffer buffer;
        int sent = 0;
        const auto send = [&sent](quint8, const QByteArray&) { ++sent; };

        // The dialog, shown; the button under test; and what shows that it was pressed.
        std::unique_ptr<QDialog> owned;
        QDialog* dialog = nullptr;
        QPushButton* pressed = nullptr;
        std::function<bool()> wasPressed;
        if (button.startsWith(QLatin1String("port list"))) {
            control<QPushButton>(form, "Button6")->click();
            TFormJakieCOM* window = form.portListWindow();
            devices->devices = {{QStringLiteral("\\Device\\Serial0"), QStringLiteral("COM1")}};
            dialog = window;
            pressed = control<QPushButton>(*window, "Button1");
            wasPressed = [window] {
                return control<QPlainTextEdit>(*window, "PortyCom")->toPlainText() == QLatin1String("COM1");
            };
        } else if (button.startsWith(QLatin1String("firmware"))) {
            auto* window = new TFUstawienia(state, send, buffer);
            owned.reset(window);
            dialog = window;
            pressed = control<QPushButton>(*window, "Button1");
            wasPressed = [&prompts] { return prompts.boxes().contains(QLatin1String("open file")); };
        } else if (button.startsWith(QLatin1String("address"))) {
            auto* window = new TFAdresy(state, send);
            owned.reset(window);
            dialog = window;
            pressed = control<QPushButton>(*window, "Button1");
            wasPressed = [&sent, window] { return sent == 1 && !window->isVisible(); };
        } else {
            auto* window = new TFPomoc(&form);
            dialog = window;
            pressed = window->findChild<QPushButton*>(QStringLiteral("Button1"));
            wasPressed = [window] { return !window->isVisible(); };
        }
        QVERIFY(pressed);
        dialog->show();
        pressed->setFocus();
        QVERIFY(!wasPressed());
        QTest::keyClick(pressed, Qt::Key(key));
        QVERIFY(wasPressed());
    }

    // Changing a clock's address takes a press of "Zmień adres" itself: Return in a list, where
    // the operator types an address, only settles the list's text.
    void returnInAnAddressListSendsNothing_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("current address") << QStringLiteral("TerazAdres");
        QTest::newRow("new address") << QStringLiteral("NowyAdres");
    }
    void returnInAnAddressListSendsNothing() {
        QFETCH(QString, list);
        RecordingPrompts prompts;
        ConsoleState state;
        int sent = 0;
        TFAdresy window(state, [&sent](quint8, const QByteArray&) { ++sent; });
        window.show();
        auto* box = window.findChild<QComboBox*>(list);
        QVERIFY(box);
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("3"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(sent, 0);
        QVERIFY(window.isVisible());
        QCOMPARE(box->currentText(), QStringLiteral("3"));
        QCOMPARE(prompts.boxes(), QStringList{});
    }

    // Return on a clock choice of the firmware window neither opens a file nor starts a transfer.
    void returnOnAClockChoicePressesNoButton() {
        RecordingPrompts prompts;
        ConsoleState state;
        FileBuffer buffer;
        TFUstawienia window(
            state, [](quint8, const QByteArray&) {}, buffer);
        window.show();
        control<QRadioButton>(window, "Radio3")->setFocus();
        QTest::keyClick(control<QRadioButton>(window, "Radio3"), Qt::Key_Return);
        QCOMPARE(prompts.boxes(), QStringList{});
        QVERIFY(window.isVisible());
    }
};

CZAS_TEST_MAIN(TstDialogKeys)
#include "tst_dialogkeys.moc"
