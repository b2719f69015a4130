#include "console/czasomir.h"
#include "eventlog/eventlog.h"
#include "link/adapteridentity.h"
#include "link/jakiecomy.h"
#include "link/portwatch.h"
#include "shell/preferences.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTimer>

Q_DECLARE_METATYPE(QList<SerialDevice>)

namespace {
const QString A = QStringLiteral("USB\\VID_0403&PID_6001\\A1B2C3");
const QString B = QStringLiteral("USB\\VID_0403&PID_6001\\Z9Y8X7");

// A device table the test changes while a watch reads it on its own thread.
class SharedDeviceTable : public SerialDeviceTable {
public:
    std::optional<QList<SerialDevice>> read() const override {
        const QMutexLocker hold(&mutex_);
        return devices_;
    }
    // Changes the stamp too.
    void set(const QList<SerialDevice>& devices) {
        const QMutexLocker hold(&mutex_);
        devices_ = devices;
        ++changes_;
    }
    // Changes the devices only, as a table whose stamp missed a change would.
    void setQuietly(const QList<SerialDevice>& devices) {
        const QMutexLocker hold(&mutex_);
        devices_ = devices;
    }
    QByteArray changeStamp() const override {
        const QMutexLocker hold(&mutex_);
        return QByteArray::number(changes_);
    }

private:
    mutable QMutex mutex_;
    QList<SerialDevice> devices_;
    int changes_ = 0;
};
} // namespace

// The remembered adapter found again: by what it is where the system tells it, else by its name.
class TstAdapterIdentity : public QObject {
    Q_OBJECT

private slots:
    void usbIdentityIsWindowsInstanceId() {
        QCOMPARE(usbIdentity(0x0403, 0x6001, QStringLiteral("a1b2c3")), A);
        QCOMPARE(usbIdentity(0x1a86, 0x7523, {}), QStringLiteral("USB\\VID_1A86&PID_7523\\"));
    }

    // Where the reconnect looks for the adapter it lost.
    void findAdapter_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::newRow("on its old name") << "COM3" << A << QList<SerialDevice>{{"d", "COM3", A}} << "COM3";
        QTest::newRow("on a new name") << "COM3" << A << QList<SerialDevice>{{"d", "COM7", A}} << "COM7";
        QTest::newRow("absent") << "COM3" << A << QList<SerialDevice>{{"d", "COM1", {}}} << "";
        QTest::newRow("its old name taken by another adapter")
            << "COM3" << A << QList<SerialDevice>{{"d", "COM3", B}} << "";
        QTest::newRow("two adapters with identities, it moved")
            << "COM3" << A << QList<SerialDevice>{{"d", "COM3", B}, {"d", "COM8", A}} << "COM8";
        QTest::newRow("two alike, one on its old name")
            << "COM3" << A << QList<SerialDevice>{{"d", "COM3", A}, {"d", "COM8", A}} << "COM3";
        QTest::newRow("two alike, neither on its old name")
            << "COM3" << A << QList<SerialDevice>{{"d", "COM4", A}, {"d", "COM8", A}} << "";
        QTest::newRow("no identity: by name")
            << "clocksim"
            << "" << QList<SerialDevice>{{"pty", "clocksim", {}}} << "clocksim";
        QTest::newRow("no identity, gone") << "clocksim"
                                           << "" << QList<SerialDevice>{{"pty", "other", {}}} << "";
        QTest::newRow("identity the system does not tell now (Wine): by name")
            << "COM3" << A << QList<SerialDevice>{{"d", "COM3", {}}} << "COM3";
    }
    void findAdapter() {
        QFETCH(QString, port);
        QFETCH(QString, identity);
        QFETCH(QList<SerialDevice>, devices);
        QFETCH(QString, found);
        QCOMPARE(::findAdapter({port, identity}, devices).value_or(QString()), found);
    }

    // At start and at START: the saved choice leads elsewhere, the remembered adapter is here.
    void movedAdapter_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("moved"); // empty: the choice stays
        QTest::newRow("on its old name") << A << QList<SerialDevice>{{"d", "COM3", A}} << "COM3"
                                         << "";
        QTest::newRow("on a new name, the old one gone")
            << A << QList<SerialDevice>{{"d", "COM7", A}} << "COM3"
            << "COM7";
        QTest::newRow("another adapter took its place in the list")
            << A << QList<SerialDevice>{{"d", "COM1", B}, {"d", "COM3", A}} << "COM1"
            << "COM3";
        QTest::newRow("absent") << A << QList<SerialDevice>{{"d", "COM1", B}} << "COM1"
                                << "";
        QTest::newRow("none chosen") << A << QList<SerialDevice>{{"d", "COM4", A}} << ""
                                     << "COM4";
        QTest::newRow("two with its identity")
            << A << QList<SerialDevice>{{"d", "COM4", A}, {"d", "COM5", A}} << "COM1"
            << "";
        QTest::newRow("no identity remembered") << "" << QList<SerialDevice>{{"d", "COM4", {}}} << "COM1"
                                                << "";
    }
    void movedAdapter() {
        QFETCH(QString, identity);
        QFETCH(QList<SerialDevice>, devices);
        QFETCH(QString, chosen);
        QFETCH(QString, moved);
        QCOMPARE(::movedAdapter({QStringLiteral("COM3"), identity}, devices, chosen).value_or(QString()),
                 moved);
    }

    // The watch reads on its own thread and tells the adapter's new name once it is there; stopped,
    // it tells nothing more. It reads the whole table only when its stamp changed.
    void watchFindsTheAdapterWhenBack() {
        SharedDeviceTable table;
        PortWatch watch(table);
        QSignalSpy found(&watch, &PortWatch::found);
        watch.start({QStringLiteral("COM3"), A});
        QTest::qWait(1500); // a look at once and one after a second: nothing there
        QVERIFY(found.isEmpty());
        QVERIFY(watch.looks() >= 2);
        QCOMPARE(watch.reads(), 1);
        // A table whose stamp stays is not read again.
        table.setQuietly({{QStringLiteral("d"), QStringLiteral("COM9"), A}});
        QTest::qWait(1200);
        QVERIFY(found.isEmpty());
        QCOMPARE(watch.reads(), 1);
        table.set({{QStringLiteral("d"), QStringLiteral("COM9"), A}});
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), 5000);
        QCOMPARE(found.first().first().toString(), QStringLiteral("COM9"));
        QCOMPARE(watch.reads(), 2);
        // Found but not opened yet: told again at each look, without reading the table again.
        QTRY_VERIFY_WITH_TIMEOUT(found.size() >= 2, 5000);
        QCOMPARE(watch.reads(), 2);
        watch.stop();
        const int looks = watch.looks();
        found.clear();
        QTest::qWait(1500);
        QVERIFY(found.isEmpty());
        QCOMPARE(watch.looks(), looks);
    }

    // At start: the first port in the list is another adapter now; the remembered one is under
    // another name. It is chosen, and the operator told once (the event log, the port list window).
    void startChoosesTheMovedAdapter() {
        TempHome home;
        RecordingPrompts prompts;
        EventLog log;
        setEventLog(&log);
        Preferences().saveValues({{QStringLiteral("connection/adapterPort"), QStringLiteral("COM3")},
                                  {QStringLiteral("connection/adapterIdentity"), A}});
        auto table = std::make_shared<FakeDeviceTable::Contents>();
        table->devices = {{QStringLiteral("d1"), QStringLiteral("COM3"), B},
                          {QStringLiteral("d2"), QStringLiteral("COM7"), A}};
        {
            TForm1 form(std::make_unique<FakeDeviceTable>(table));
            control<QTimer>(form, "Timer")->stop();
            QCOMPARE(control<QComboBox>(form, "ComCombo")->currentText(), QStringLiteral("COM7"));
            QCOMPARE(form.comPort().Port(), QStringLiteral("COM7"));
            int moved = 0;
            for (const LogEntry& entry : log.entries())
                moved += entry.kind == EventKind::AdapterMoved;
            QCOMPARE(moved, 1);
            const auto* status = form.portListWindow()->findChild<QLabel*>(QStringLiteral("statusLabel"));
            QVERIFY(status);
            QVERIFY2(status->text().contains(QStringLiteral("COM7")), qPrintable(status->text()));
        }
        setEventLog(nullptr);
    }
};

CZAS_TEST_MAIN(TstAdapterIdentity)
#include "tst_adapteridentity.moc"
