#include "console/czasomir.h"
#include "link/jakiecomy.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#ifndef Q_OS_WIN
#include "support/files.h"
#include "support/oddfiles.h"
#include "support/virtualport.h"
#endif

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

class TstPortDiscovery : public QObject {
    Q_OBJECT
    TempHome home;
    std::shared_ptr<FakeDeviceTable::Contents> table;
    std::unique_ptr<RecordingPrompts> recorder;
    std::unique_ptr<TForm1> form;

    QStringList comboItems() const {
        QStringList items;
        for (int i = 0; i < control<QComboBox>(*form, "ComCombo")->count(); ++i)
            items << control<QComboBox>(*form, "ComCombo")->itemText(i);
        return items;
    }

private slots:
    void init() {
        table = std::make_shared<FakeDeviceTable::Contents>();
        recorder = std::make_unique<RecordingPrompts>();
    }
    void cleanup() {
        form.reset();
        recorder.reset();
    }

    void listsTheTableAndSelectsTheFirstPort_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("startEnabled");
        QTest::newRow("two ports") << true << QStringList{"COM1", "COM3"} << 0 << true;
        QTest::newRow("no ports") << true << QStringList{} << -1 << false;
        QTest::newRow("unreadable at start") << false << QStringList{} << -1 << false;
        QTest::newRow("first port named empty") << true << QStringList{"", "COM2"} << -1 << false;
    }
    void listsTheTableAndSelectsTheFirstPort() {
        QFETCH(bool, readable);
        QFETCH(QStringList, ports);
        QFETCH(int, selected);
        QFETCH(bool, startEnabled);
        table->readable = readable;
        for (const QString& port : ports)
            table->devices.append({QStringLiteral("\\Device\\Serial") + port, port});
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));

        QCOMPARE(comboItems(), ports);
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), selected);
        QCOMPARE(control<QPushButton>(*form, "Button_polacz")->isEnabled(), startEnabled);
        QCOMPARE(form->state().PortNames, ports);
        QCOMPARE(form->state().DeviceNames.size(), ports.size());
        if (selected >= 0)
            QCOMPARE(form->comPort().Port(), ports.at(selected));
    }

#ifndef Q_OS_WIN // virtual ports are pseudo-terminals
    // An entry of the virtual ports folder is a port only when it leads to a serial line; the
    // serial port opens a short name the way the list showed it.
    void onlySerialLinesAreOfferedAsVirtualPorts_data() {
        QTest::addColumn<QString>("entry"); // what the entry "entry" is, or where it leads
        QTest::addColumn<bool>("listed");
        QTest::newRow("link to a pseudo-terminal") << "pty" << true;
        QTest::newRow("link whose target is gone") << "gone" << false;
        QTest::newRow("link to /dev/null") << "/dev/null" << false;
        QTest::newRow("link to the pseudo-terminal multiplexer") << "/dev/ptmx" << false;
        QTest::newRow("link to a regular file") << "file" << false;
        QTest::newRow("link to a folder") << "folder" << false;
        QTest::newRow("link to a FIFO") << "fifo" << false;
        QTest::newRow("regular file, no link") << "plain file" << false;
    }
    void onlySerialLinesAreOfferedAsVirtualPorts() {
        QFETCH(QString, entry);
        QFETCH(bool, listed);
        const QString name = QStringLiteral("entry");
        const QString path = virtualPortsFolder() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(virtualPortsFolder()));
        QTemporaryDir scratch;
        OddFiles odd;
        std::optional<VirtualPort> pty;
        QString target = scratch.filePath(entry);
        if (entry == QLatin1String("pty")) {
            pty.emplace(name);
            QVERIFY(pty->isValid());
            target = pty->slavePath();
        } else if (entry == QLatin1String("plain file")) {
            writeFile(path, {});
        } else {
            if (entry == QLatin1String("file"))
                writeFile(target, {});
            else if (entry == QLatin1String("folder") || entry == QLatin1String("fifo"))
                QVERIFY(odd.make(entry, target));
            else if (entry.startsWith(QLatin1Char('/')))
                target = entry;
            QVERIFY(QFile::link(target, path));
        }
        const auto cleanup = qScopeGuard([&] { QFile::remove(path); });

        const auto devices = systemDeviceTable()->read();
        QVERIFY(devices);
        QStringList names;
        for (const SerialDevice& device : *devices)
            names << device.portName;
        QCOMPARE(names.contains(name), listed);
        QCOMPARE(SerialPort::systemLocation(name), listed ? target : QStringLiteral("/dev/entry"));
    }
#endif

    void portListWindowShowsBothColumns() {
        table->devices = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial2", "COM3"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        control<QPushButton>(*form, "Button6")->click();
        TFormJakieCOM* window = form->portListWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Porty COM"));
        QCOMPARE(control<QPlainTextEdit>(*window, "PortyCom")->toPlainText(), QStringLiteral("COM1\nCOM3"));
        QCOMPARE(control<QPlainTextEdit>(*window, "DevCom")->toPlainText(),
                 QStringLiteral("\\Device\\Serial0\n\\Device\\Serial2"));

        // "Odświerz" lists again into the same window, which kept its contents meanwhile.
        table->devices = {};
        control<QPushButton>(*window, "Button1")->click();
        QCOMPARE(control<QPlainTextEdit>(*window, "PortyCom")->toPlainText(), QString());
        QVERIFY(!control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }

    // The window comes up centred on the main window; once up, "Odświerz" and "COM?" leave it
    // where the operator has moved it. Closed and shown again, it is centred again.
    void portListWindowStaysWhereTheOperatorPutIt() {
        table->devices = {{"\\Device\\Serial0", "COM1"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        control<QPushButton>(*form, "Button6")->click();
        TFormJakieCOM* window = form->portListWindow();
        const QPoint centred = window->pos();
        QVERIFY((window->frameGeometry().center() - form->frameGeometry().center()).manhattanLength() <= 4);

        const QPoint placed = centred + QPoint(-150, 90);
        window->move(placed);
        control<QPushButton>(*window, "Button1")->click();
        QCOMPARE(window->pos(), placed);
        control<QPushButton>(*form, "Button6")->click();
        QCOMPARE(window->pos(), placed);

        window->close();
        control<QPushButton>(*form, "Button6")->click();
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), centred);
    }

    void unreadableTableKeepsTheEarlierListing() {
        table->devices = {{"a", "COM1"}, {"b", "COM3"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        QTest::keyClick(control<QComboBox>(*form, "ComCombo"), Qt::Key_Down); // the operator picks COM3
        QCOMPARE(form->comPort().Port(), QStringLiteral("COM3"));

        table->readable = false;
        form->RefreshPortList();
        QCOMPARE(comboItems(), (QStringList{"COM1", "COM3"}));
        // A refresh always selects the first port again.
        QCOMPARE(control<QComboBox>(*form, "ComCombo")->currentIndex(), 0);
        QCOMPARE(form->comPort().Port(), QStringLiteral("COM1"));
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }

    void leavingTheListWithNothingSelectedDisablesStart() {
        table->devices = {{"a", "COM1"}};
        form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(table));
        QVERIFY(control<QPushButton>(*form, "Button_polacz")->isEnabled());
        control<QComboBox>(*form, "ComCombo")->setCurrentIndex(-1);
        QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(control<QComboBox>(*form, "ComCombo"), &leaving);
        QVERIFY(!control<QPushButton>(*form, "Button_polacz")->isEnabled());
    }
};

CZAS_TEST_MAIN(TstPortDiscovery)
#include "tst_portdiscovery.moc"
