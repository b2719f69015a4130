// What a handler lets out crosses Qt's event dispatch back to the application object, which hands
// it to the one failure handler; the event loop goes on. This leans on the compiler's unwinding
// through Qt's own frames, so it is tried on each system the console is built for (on Windows,
// under Wine).
#include "console/czasomir.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

class TstFailureHandler : public QObject {
    Q_OBJECT

private slots:
    void handlerGetsWhatASlotThrows_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("unknown"); // thrown as something that is no std::exception
        QTest::newRow("queued slot") << "queued slot" << false;
        QTest::newRow("timer") << "timer" << false;
        QTest::newRow("button click") << "button click" << false;
        QTest::newRow("Return in an edit box") << "Return in an edit box" << false;
        QTest::newRow("button click, not a std::exception") << "button click" << true;
    }
    void handlerGetsWhatASlotThrows() {
        QFETCH(QString, source);
        QFETCH(bool, unknown);
        QStringList reports;
        CzasApplication::setFailureHandler(
            [&](const std::exception& failure) { reports << QString::fromUtf8(failure.what()); });
        const auto restore = qScopeGuard([] { CzasApplication::setFailureHandler({}); });
        const QString message = QStringLiteral("awaria: ") + source;
        const auto fail = [message, unknown] {
            if (unknown)
                throw 42;
            throw std::runtime_error(message.toStdString());
        };

        QWidget window;
        auto* button = new QPushButton(QStringLiteral("START"), &window);
        auto* edit = new QLineEdit(&window);
        edit->move(0, 40);
        connect(button, &QPushButton::clicked, &window, fail);
        connect(edit, &QLineEdit::returnPressed, &window, fail);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        if (source == QLatin1String("queued slot"))
            QMetaObject::invokeMethod(&window, fail, Qt::QueuedConnection);
        else if (source == QLatin1String("timer"))
            QTimer::singleShot(0, &window, fail);
        else if (source == QLatin1String("button click"))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(edit, Qt::Key_Return);

        QTRY_COMPARE(reports, QStringList{unknown ? QStringLiteral("Nieznany błąd") : message});
        // The event loop goes on, and so do the controls.
        bool later = false;
        QTimer::singleShot(0, &window, [&] { later = true; });
        QTRY_VERIFY(later);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(reports.size(), 2);
    }

    // The console's own handler: START on a port that cannot be opened reports why, and START
    // can be pressed again.
    void consoleReportsAStartThatFails() {
        TempHome home;
        RecordingPrompts prompts;
        TForm1 form(FakeDeviceTable::withPort(QStringLiteral("\\Device\\Serial9"), QStringLiteral("COM199")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        prompts.shown.clear();
        auto* start = control<QPushButton>(form, "Button_polacz");
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(prompts.boxes().size(), 1);
        QVERIFY2(
            prompts.boxes().first().startsWith(QStringLiteral("error: Nie można otworzyć portu COM199: ")),
            qPrintable(prompts.boxes().first()));
        QVERIFY(start->isEnabled());
        QVERIFY(!form.isConnected());
    }
};

CZAS_TEST_MAIN(TstFailureHandler)
#include "tst_failurehandler.moc"
