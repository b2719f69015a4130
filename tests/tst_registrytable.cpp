// The port list on Windows comes from the system's table of serial devices, the registry key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM: each value's name is a device, its data the
// port name. The test fills that key itself and puts back what was there. On Windows only the
// serial drivers write it; under Wine, where CTest runs this test in a prefix of the build's own,
// any program may, and the key is the prefix's own.
#include "console/czasomir.h"
#include "link/devicetable.h"
#include "link/jakiecomy.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <windows.h>

namespace {

const char TableKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// One value of the key as it was found, to be put back.
struct StoredValue {
    std::wstring name;
    DWORD type = REG_SZ;
    QByteArray data;
};

// The key's values for the test's lifetime: what the key held is kept and put back at the end.
class SerialCommKey {
public:
    SerialCommKey() { earlier_ = readAll(); }
    ~SerialCommKey() {
        HKEY key = create();
        if (!key)
            return;
        clear(key);
        for (const StoredValue& value : earlier_)
            RegSetValueExW(key, value.name.c_str(), 0, value.type,
                           reinterpret_cast<const BYTE*>(value.data.constData()),
                           static_cast<DWORD>(value.data.size()));
        RegCloseKey(key);
    }

    // Makes the key hold exactly these values, in this order: each device's port name as text
    // (with its terminating zero), or, with `binary`, as the bare bytes of the name.
    bool fill(const QStringList& devices, const QStringList& ports, bool binary) {
        HKEY key = create();
        if (!key)
            return false;
        clear(key);
        bool written = true;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            QByteArray data = ports[i].toLatin1();
            if (!binary)
                data.append('\0');
            written = written &&
                      RegSetValueExA(key, devices[i].toLatin1().constData(), 0, binary ? REG_BINARY : REG_SZ,
                                     reinterpret_cast<const BYTE*>(data.constData()),
                                     static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return written;
    }

    // Takes the key away altogether, as on a PC that has never had a serial port.
    static bool remove() { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, TableKey) == ERROR_SUCCESS; }

private:
    // The key, made when missing; volatile, as the system's own is.
    static HKEY create() {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, TableKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return nullptr;
        return key;
    }
    static void clear(HKEY key) {
        for (const StoredValue& value : readAll())
            RegDeleteValueW(key, value.name.c_str());
    }
    static QList<StoredValue> readAll() {
        QList<StoredValue> values;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, TableKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return values;
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            BYTE data[4096];
            DWORD nameSize = std::size(name);
            DWORD dataSize = sizeof data;
            StoredValue value;
            if (RegEnumValueW(key, index, name, &nameSize, nullptr, &value.type, data, &dataSize) !=
                ERROR_SUCCESS)
                break;
            value.name.assign(name, nameSize);
            value.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(dataSize));
            values.append(value);
        }
        RegCloseKey(key);
        return values;
    }

    QList<StoredValue> earlier_;
};

// A device name of exactly `length` characters, ordered after "\Device\Serial0" and before
// "\Device\Serial2" by whatever rule the registry orders names.
QString deviceNameOfLength(int length) {
    QString name = QStringLiteral("\\Device\\Serial1");
    return name + QString(length - name.size(), QLatin1Char('x'));
}

} // namespace

class TstRegistryTable : public QObject {
    Q_OBJECT

private slots:
    // The table as the registry enumerates it, nothing sorted. A name or port name that does not
    // fit its buffer of 256 characters (terminating zero included) ends the listing there.
    void listsTheKeyInItsOrder_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("listed"); // how many of them are listed, from the first
        const QString serial0 = QStringLiteral("\\Device\\Serial0");
        const QString serial1 = QStringLiteral("\\Device\\Serial1");
        const QString serial2 = QStringLiteral("\\Device\\Serial2");
        QTest::newRow("three ports, not sorted by port name")
            << QStringList{serial0, serial1, QStringLiteral("\\Device\\VCP0")}
            << QStringList{"COM9", "COM10", "COM3"} << false << 3;
        QTest::newRow("empty table") << QStringList{} << QStringList{} << false << 0;
        QTest::newRow("port name of 255 characters")
            << QStringList{serial0, serial1} << QStringList{"COM1", QString(255, QLatin1Char('P'))} << false
            << 2;
        QTest::newRow("port name of 256 characters ends the list")
            << QStringList{serial0, serial1, serial2}
            << QStringList{"COM1", QString(256, QLatin1Char('P')), "COM2"} << false << 1;
        QTest::newRow("device name of 255 characters")
            << QStringList{serial0, deviceNameOfLength(255), serial2} << QStringList{"COM1", "COM2", "COM3"}
            << false << 3;
        QTest::newRow("device name of 256 characters ends the list")
            << QStringList{serial0, deviceNameOfLength(256), serial2} << QStringList{"COM1", "COM2", "COM3"}
            << false << 1;
        QTest::newRow("port name stored as bytes without a terminating zero")
            << QStringList{serial0, serial1} << QStringList{"COM4", "COM12"} << true << 2;
    }
    void listsTheKeyInItsOrder() {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, ports);
        QFETCH(bool, binary);
        QFETCH(int, listed);
        SerialCommKey key;
        QVERIFY(key.fill(devices, ports, binary));

        const auto table = systemDeviceTable()->read();
        QVERIFY(table);
        QStringList readDevices;
        QStringList readPorts;
        for (const SerialDevice& device : *table) {
            readDevices << device.deviceName;
            readPorts << device.portName;
        }
        QCOMPARE(readPorts, ports.first(listed));
        QCOMPARE(readDevices, devices.first(listed));
    }

    void missingKeyIsAnUnreadableTable() {
        SerialCommKey key;
        QVERIFY(SerialCommKey::remove());
        QVERIFY(!systemDeviceTable()->read());
    }

    // The console's own port choice and port list window, over the registry.
    void consoleOffersTheKeysPorts() {
        TempHome home;
        RecordingPrompts prompts;
        SerialCommKey key;
        QVERIFY(key.fill({QStringLiteral("\\Device\\Serial0"), QStringLiteral("\\Device\\VCP0")},
                         {QStringLiteral("COM1"), QStringLiteral("COM3")}, false));
        TForm1 form;
        auto* combo = control<QComboBox>(form, "ComCombo");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("COM1"));
        QCOMPARE(combo->itemText(1), QStringLiteral("COM3"));
        QCOMPARE(form.comPort().Port(), QStringLiteral("COM1"));
        QVERIFY(control<QPushButton>(form, "Button_polacz")->isEnabled());

        control<QPushButton>(form, "Button6")->click();
        TFormJakieCOM* window = form.portListWindow();
        QCOMPARE(control<QPlainTextEdit>(*window, "PortyCom")->toPlainText(), QStringLiteral("COM1\nCOM3"));
        QCOMPARE(control<QPlainTextEdit>(*window, "DevCom")->toPlainText(),
                 QStringLiteral("\\Device\\Serial0\n\\Device\\VCP0"));
    }
};

CZAS_TEST_MAIN(TstRegistryTable)
#include "tst_registrytable.moc"
