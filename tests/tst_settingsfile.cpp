/*
 * Tests the settings file's byte layout and its reading and writing. The layout is the magic
 * "zcf", a port byte at offset 3, four names each stored as a length byte plus Windows-1250 bytes,
 * four bytes each of active, count-down and display-off flags, four brightness bytes, a mode byte,
 * an auto-connect byte, and an XOR check byte over everything before it. encodeSettings and
 * decodeSettings work on a FileBuffer and a byte count. saveSettingsFile and loadSettingsFile add
 * the path, the prompts and FileError on failures the files themselves cannot explain. Later cases
 * build files from the initial settings' bytes, so a layout change shows in several places.
 */
#include "settings/checkedfile.h"
#include "settings/fileaccess.h"
#include "settings/settingsfile.h"
#include "support/files.h"
#include "support/hex.h"
#include "support/recordingprompts.h"
#include "support/settingsfiles.h"
#include "support/temphome.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Needed so SettingsData can be a QTest data column.
Q_DECLARE_METATYPE(SettingsData)

namespace {

// A settings file from its bytes without the check byte, which is added; the bytes begin with the
// magic.
QByteArray withCheck(const QByteArray& bytes) {
    // The first three bytes are treated as the magic and the rest as the body; the check byte is
    // computed over both and appended.
    return checkedFile(bytes.left(3), bytes.mid(3));
}

// The bytes after the names of the initial window, without the check byte.
const QByteArray initialTail = hex("01010101 01010101 00000000 03030303 00 00");

// The file's bytes go into a FileBuffer, and only file.size() of them are offered to the decoder.
// The file must fit the buffer.
std::optional<SettingsData> decoded(const QByteArray& file) {
    FileBuffer buffer;
    std::copy(file.cbegin(), file.cend(), reinterpret_cast<char*>(buffer.bytes.data()));
    return decodeSettings(buffer, file.size());
}

} // namespace

class TstSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void initialWindowGivesTheKnownFile() {
        const QByteArray file = EncodedSettings(initialSettings()).bytes();
        // 55 = 3 magic + 1 port + 4 × (1 + 7) for the four names + 16 flag and brightness bytes +
        // mode + auto-connect + check byte. The first 36 bytes (magic, port, names) match the
        // literal below.
        QCOMPARE(file.size(), 55);
        // The check byte of the initial file, pinned so a change to the checksum shows here.
        QCOMPARE(quint8(file.back()), quint8(0x7B));
        QCOMPARE(
            file.toHex(' '),
            withCheck(QByteArray("zcf\x00\x07Zegar 1\x07Zegar 2\x07Zegar 3\x07Zegar 4", 36) + initialTail)
                .toHex(' '));
    }

    // The same settings give the same bytes whatever the buffer held before.
    void savingTwiceGivesIdenticalFiles() {
        FileBuffer buffer;
        // A filler no field of the initial file should produce, so stale bytes left in the output
        // would be noticed.
        buffer.bytes.fill(0xA5);
        const int first = encodeSettings(initialSettings(), buffer);
        const QByteArray once(reinterpret_cast<const char*>(buffer.bytes.data()), first);
        QCOMPARE(encodeSettings(initialSettings(), buffer), first);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()), first), once);
        // The byte just past the returned size keeps the filler.
        QCOMPARE(buffer.bytes[first], quint8(0xA5)); // nothing written beyond the file
    }

    void roundTrips_data() {
        QTest::addColumn<SettingsData>("data");
        QTest::newRow("initial window") << initialSettings();
        SettingsData d = initialSettings();
        d.active = {false, true, false, true};
        QTest::newRow("inactive clocks") << d;
        d = initialSettings();
        d.countDown = {false, true, true, false};
        d.displayOff = {true, false, false, true};
        QTest::newRow("count up, display off") << d;
        d = initialSettings();
        d.brightness = {0, 1, 2, 3};
        QTest::newRow("brightness 0..3") << d;
        d = initialSettings();
        d.rtcMode = {true, false, true, false};
        QTest::newRow("rtc clocks 1 and 3") << d;
        d.rtcMode = {false, true, false, true};
        d.autoConnect = true;
        QTest::newRow("rtc clocks 2 and 4, auto-connect") << d;
        d = initialSettings();
        d.portIndex = -1;
        QTest::newRow("no port") << d;
        d.portIndex = 7;
        d.names = {QString(), QStringLiteral("Łódź"), QStringLiteral("12345678901234567890"), QString()};
        QTest::newRow("port 7, odd names") << d;
        SettingsData all;
        // A port byte below 0xFF, the value that stands for "no port".
        all.portIndex = 254;
        all.names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        all.active = all.countDown = all.displayOff = all.rtcMode = {true, true, true, true};
        all.brightness = {2, 2, 2, 2};
        all.autoConnect = true;
        QTest::newRow("everything set") << all;
        QTest::newRow("everything clear") << SettingsData{};
    }
    void roundTrips() {
        QFETCH(SettingsData, data);
        const QByteArray file = EncodedSettings(data).bytes();
        std::optional<SettingsData> back = decoded(file);
        QVERIFY(back);
        SettingsData expected = data;
        // A missing port (-1) is written as 0xFF and decodes as 255, not as -1.
        expected.portIndex = data.portIndex < 0 ? 0xFF : data.portIndex; // read back as the stored byte
        // Offset 3 holds the port byte.
        QCOMPARE(quint8(file[3]), quint8(expected.portIndex));
        QVERIFY(*back == expected);
    }

    // How one name is stored (at offset 4: length byte, then the bytes) and how it loads again.
    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("empty") << QString() << hex("00") << QString();
        QTest::newRow("20 characters")
            << QStringLiteral("Zegar na hali sportu") << QByteArray("\x14Zegar na hali sportu")
            << QStringLiteral("Zegar na hali sportu");
        const QString polish = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
        // Each of the 18 letters takes one byte in Windows-1250, so the length byte is 0x12.
        QTest::newRow("Polish letters")
            << polish << hex("12 b9e6eab3f1f39c9fbf a5c6caa3d1d38c8faf") << polish;
        QTest::newRow("euro sign is in Windows-1250")
            << QStringLiteral("5€") << hex("02 3580") << QStringLiteral("5€");
        // Characters Windows-1250 lacks are stored as question marks, and load back as such.
        QTest::newRow("Cyrillic") << QStringLiteral("ЖZ") << hex("02 3f5a") << QStringLiteral("?Z");
        QTest::newRow("Chinese") << QStringLiteral("中文") << hex("02 3f3f") << QStringLiteral("??");
        // A character outside the basic plane becomes one question mark, not two, though it is two
        // UTF-16 units.
        QTest::newRow("outside the basic plane")
            << QStringLiteral("a\U0001F600b") << hex("03 613f62") << QStringLiteral("a?b");
        QTest::newRow("255 bytes kept")
            << QString(255, QLatin1Char('x')) << QByteArray("\xFF") + QByteArray(255, 'x')
            << QString(255, QLatin1Char('x'));
        // The length byte cannot exceed 255, so longer names are cut to 255 bytes.
        QTest::newRow("longer cut to 255")
            << QString(300, QLatin1Char('y')) << QByteArray("\xFF") + QByteArray(255, 'y')
            << QString(255, QLatin1Char('y'));
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QByteArray, stored);
        QFETCH(QString, loaded);
        SettingsData data = initialSettings();
        data.names[0] = name;
        const QByteArray file = EncodedSettings(data).bytes();
        // The initial first name "Zegar 1" takes 8 bytes (length plus 7), so the size is 55 - 8 +
        // stored.size(); an empty name gives 48.
        QCOMPARE(file.size(), 55 - 7 + stored.size() - 1);
        QCOMPARE(file.mid(4, stored.size()).toHex(' '), stored.toHex(' '));
        // The check byte is the XOR of every byte before it.
        QCOMPARE(quint8(file.back()),
                 xorCheck(reinterpret_cast<const quint8*>(file.constData()), file.size() - 1));
        std::optional<SettingsData> back = decoded(file);
        QVERIFY(back);
        QCOMPARE(back->names[0], loaded);
        // The second name still decodes, so the shifted offsets after a name of another length are
        // followed.
        QCOMPARE(back->names[1], QStringLiteral("Zegar 2"));
    }

    // Values out of range in a file that passed its checks are read, not refused.
    void readRules_data() {
        QTest::addColumn<QByteArray>("tail"); // flags, brightness, mode, auto-connect
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("value");
        // Brightness above 3 reads as 3: 9 → 3, 0 → 0, 4 → 3.
        QTest::newRow("brightness 9") << hex("01010101 01010101 00000000 09030004 00 00") << "brightness"
                                      << "3 3 0 3";
        QTest::newRow("brightness 255") << hex("01010101 01010101 00000000 ff020100 00 00") << "brightness"
                                        << "3 2 1 0";
        // Only the high four bits of the mode byte count, one per clock from bit 4 up: 0x50 sets
        // bits 4 and 6, so clocks 1 and 3.
        QTest::newRow("mode 0x50") << hex("01010101 01010101 00000000 03030303 50 00") << "rtc"
                                   << "1 0 1 0";
        QTest::newRow("mode 0xA0") << hex("01010101 01010101 00000000 03030303 a0 00") << "rtc"
                                   << "0 1 0 1";
        QTest::newRow("low bits of mode ignored") << hex("01010101 01010101 00000000 03030303 5f 00") << "rtc"
                                                  << "1 0 1 0";
        QTest::newRow("low bits alone") << hex("01010101 01010101 00000000 03030303 0f 00") << "rtc"
                                        << "0 0 0 0";
        // Any non-zero flag byte reads as set: 02, ff and 80 are true, 00 is false.
        QTest::newRow("non-zero active flags") << hex("02ff0080 01010101 00000000 03030303 00 00") << "active"
                                               << "1 1 0 1";
        QTest::newRow("non-zero count-down flags")
            << hex("01010101 00100001 00000000 03030303 00 00") << "countDown"
            << "0 1 0 1";
        QTest::newRow("non-zero display-off flags")
            << hex("01010101 01010101 7f000040 03030303 00 00") << "displayOff"
            << "1 0 0 1";
        // Any non-zero auto-connect byte reads as true.
        QTest::newRow("auto-connect 0x02") << hex("01010101 01010101 00000000 03030303 00 02") << "auto"
                                           << "1";
    }
    void readRules() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, what);
        QFETCH(QString, value);
        // The first 36 bytes: magic, port and the four initial names, so each tail starts at the
        // flags.
        const QByteArray head = EncodedSettings(initialSettings()).bytes().left(36);
        std::optional<SettingsData> data = decoded(withCheck(head + tail));
        QVERIFY(data);
        auto join = [](const auto& values) {
            QStringList out;
            for (auto v : values)
                out << QString::number(int(v));
            return out.join(' ');
        };
        QString got;
        if (what == "brightness")
            got = join(data->brightness);
        else if (what == "rtc")
            got = join(data->rtcMode);
        else if (what == "active")
            got = join(data->active);
        else if (what == "countDown")
            got = join(data->countDown);
        else if (what == "displayOff")
            got = join(data->displayOff);
        else
            got = QString::number(int(data->autoConnect));
        QCOMPARE(got, value);
    }

    void portByteAsStored_data() {
        QTest::addColumn<int>("byte");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("0xFF no port") << 0xFF;
    }
    void portByteAsStored() {
        QFETCH(int, byte);
        // The old check byte is dropped so that withCheck recomputes it after the port byte
        // changes.
        QByteArray file = EncodedSettings(initialSettings()).bytes().chopped(1);
        file[3] = char(byte);
        std::optional<SettingsData> data = decoded(withCheck(file));
        QVERIFY(data);
        // The byte is returned as stored; 0xFF reads as 255.
        QCOMPARE(data->portIndex, byte);
    }

    // A file can pass its checks and still not hold a whole settings file: its lengths run past its
    // end. Nothing of it is read beyond its end.
    void inconsistentFilesRefused_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray names = QByteArray("\x07Zegar 1\x07Zegar 2\x07Zegar 3\x07Zegar 4");
        // The length byte 0xC8 claims 200 bytes where only 7 follow before the tail.
        QTest::newRow("first name past the end")
            << withCheck(QByteArray("zcf\x00\xC8Zegar 1", 12) + initialTail);
        QTest::newRow("last name into the check byte")
            << withCheck(QByteArray("zcf\x00", 4) + names.chopped(1).chopped(6) + QByteArray("\x20", 1) +
                         QByteArray(6, 'x'));
        // The tail is one byte short, leaving no auto-connect byte.
        QTest::newRow("auto-connect missing")
            << withCheck(QByteArray("zcf\x00", 4) + names + initialTail.chopped(1));
        QTest::newRow("no names") << withCheck(QByteArray("zcf\x00", 4));
        QTest::newRow("magic and check byte only") << withCheck(QByteArray("zcf"));
        // Not even a check byte.
        QTest::newRow("three bytes") << QByteArray("zcf");
    }
    void inconsistentFilesRefused() {
        QFETCH(QByteArray, file);
        FileBuffer buffer;
        // If the decoder read past the given size, it would find flags of 01 and could accept the
        // file. The refusal shows that it stops at file.size().
        buffer.bytes.fill(0x01); // what lies beyond the file would make up a plausible tail
        std::copy(file.cbegin(), file.cend(), reinterpret_cast<char*>(buffer.bytes.data()));
        QVERIFY(!decodeSettings(buffer, file.size()));
    }

    void extraBytesBeforeTheCheckByteAreIgnored() {
        std::optional<SettingsData> data =
            decoded(withCheck(EncodedSettings(initialSettings()).bytes().chopped(1) + hex("55 66")));
        QVERIFY(data);
        QVERIFY(*data == initialSettings());
    }

    // On Windows the default path is c:\z.cf, and it follows a TempHome's config folder only while
    // that home lives. Elsewhere the path is the config folder plus czasomir/z.cf.
    void pathFollowsTheConfigFolder() {
#ifdef Q_OS_WIN
        // A test's temporary home stands in for drive C: while it lasts.
        QCOMPARE(settingsFilePath(), QStringLiteral("c:\\z.cf"));
        {
            TempHome home;
            QCOMPARE(settingsFilePath(), QDir::toNativeSeparators(home.config()) + QStringLiteral("\\z.cf"));
        }
        QCOMPARE(settingsFilePath(), QStringLiteral("c:\\z.cf"));
#else
        TempHome home;
        QCOMPARE(settingsFilePath(), home.config() + QStringLiteral("/czasomir/z.cf"));
#endif
    }

    void saveCreatesTheFolderAndLoadReadsItBack() {
        TempHome home;
        RecordingPrompts prompts;
        FileBuffer buffer;
        const QString path = home.config() + QStringLiteral("/czasomir/z.cf");
        // The czasomir folder does not exist yet; saving has to create it.
        QVERIFY(!QFileInfo::exists(home.config() + QStringLiteral("/czasomir")));
        SettingsData data = initialSettings();
        data.names[2] = QStringLiteral("Hala ŻÓŁW");
        data.rtcMode[3] = true;
        saveSettingsFile(path, data, buffer, prompts);
        // A successful save shows one information box.
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("information: Zapisano plik z konfiguracją")});
        // The file on disk is exactly the encoded bytes, with no padding from the buffer.
        QCOMPARE(fileContents(path), EncodedSettings(data).bytes());

        FileBuffer other;
        prompts.shown.clear();
        std::optional<SettingsData> back = loadSettingsFile(path, other, prompts);
        // A successful load shows nothing.
        QCOMPARE(prompts.shown, QStringList());
        QVERIFY(back);
        QVERIFY(*back == data);
    }

    void loadRefusals_data() {
        QTest::addColumn<QByteArray>("file"); // "(none)" for no file
        QTest::addColumn<QStringList>("shown");
        QByteArray good = EncodedSettings(initialSettings()).bytes();
        // A missing file gives a plain notice.
        QTest::newRow("missing") << QByteArray("(none)")
                                 << QStringList{QStringLiteral("plain: Brak pliku z konfiguracja")};
        // An empty file is refused without any prompt.
        QTest::newRow("empty") << QByteArray() << QStringList();
        QByteArray badCheck = good;
        // Byte 54 is the check byte; any value other than the right one (0x7B here) fails the
        // check, which beeps and shows an error.
        badCheck[54] = char(0x7A);
        QTest::newRow("wrong check byte")
            << badCheck
            << QStringList{QStringLiteral("beep"), QStringLiteral("error: Bląd CRC pliku konfiguracji")};
        QByteArray firmware = good;
        firmware[2] = 'r';
        // The magic's third byte changes, and the check byte is corrected by XOR-ing out the old
        // letter and in the new one. The check still passes, so the refusal comes from the magic
        // alone.
        firmware[54] = char(firmware[54] ^ 'r' ^ 'f');
        QTest::newRow("firmware file") << firmware << QStringList{QStringLiteral("error: Zly format pliku")};
        // A file that passes its check but whose lengths run past its end is refused as a bad
        // format.
        QTest::newRow("names past the end") << withCheck(QByteArray("zcf\x00\xC8Zegar 1", 12) + initialTail)
                                            << QStringList{QStringLiteral("error: Zly format pliku")};
    }
    void loadRefusals() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        TempHome home;
        RecordingPrompts prompts;
        FileBuffer buffer;
        const QString path = home.path() + QStringLiteral("/z.cf");
        if (file != "(none)")
            writeFile(path, file);
        QVERIFY(!loadSettingsFile(path, buffer, prompts));
        QCOMPARE(prompts.shown, shown);
        // Loading never creates the file.
        QCOMPARE(QFileInfo::exists(path), file != "(none)"); // a missing file is not created
    }

    void loadOfUnopenableFileThrows() {
        TempHome home;
        RecordingPrompts prompts;
        FileBuffer buffer;
        const QString path = home.path() + QStringLiteral("/z.cf");
        // A folder at the path exists but cannot be read as a file. Loading throws a FileError
        // naming the path with native separators and shows no prompt.
        QVERIFY(QDir().mkpath(path)); // exists, but a folder cannot be opened as a file
        try {
            loadSettingsFile(path, buffer, prompts);
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(path)), e.what());
        }
        QCOMPARE(prompts.shown, QStringList());
    }

    // The folder cannot be made: a regular file stands where it should be.
    void writeIntoUnmakeableFolderThrows() {
        TempHome home;
        RecordingPrompts prompts;
        FileBuffer buffer;
        const QString blocker = home.path() + QStringLiteral("/czasomir");
        // A regular file where the czasomir folder should go, so the folder cannot be made.
        writeFile(blocker, "not a folder");
        const QString path = blocker + QStringLiteral("/z.cf");
        try {
            saveSettingsFile(path, initialSettings(), buffer, prompts);
            QFAIL("no FileError");
        } catch (const FileError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.startsWith(
                         QStringLiteral("Nie można zapisać pliku %1: ").arg(QDir::toNativeSeparators(path))),
                     e.what());
        }
        // The blocking file is left as it was.
        QCOMPARE(fileContents(blocker), QByteArray("not a folder"));
        QCOMPARE(prompts.shown, QStringList()); // "saved" is not shown
    }

#ifdef Q_OS_UNIX
    // Writing stops part way (here: the process may not write files that long); the earlier file
    // stays whole and no half-written file takes its place.
    void failedWriteKeepsTheEarlierFile() {
        TempHome home;
        FileBuffer buffer;
        const QString path = home.config() + QStringLiteral("/czasomir/z.cf");
        // The first, 55-byte file is written under no limit.
        writeSettingsFile(path, buffer, encodeSettings(initialSettings(), buffer));
        const QByteArray earlier = fileContents(path);
        QCOMPARE(earlier.size(), 55);

        SettingsData longer = initialSettings();
        // 200 name bytes make the file longer than the 100-byte limit set below.
        longer.names[0] = QString(200, QLatin1Char('n'));
        const int size = encodeSettings(longer, buffer);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 100;
        // With SIGXFSZ ignored, a write over the size limit fails with an error instead of ending
        // the process, as POSIX specifies.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            writeSettingsFile(path, buffer, size);
        } catch (const FileError& e) {
            message = QString::fromUtf8(e.what());
        }
        // The limit and the signal are restored before any check, since a failing check returns
        // from the test early.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QVERIFY2(message.startsWith(
                     QStringLiteral("Nie można zapisać pliku %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(message));
        // The earlier file is whole, byte for byte.
        QCOMPARE(fileContents(path), earlier);
        // No partly written or temporary file is left beside it.
        QCOMPARE(QDir(home.config() + QStringLiteral("/czasomir")).entryList(QDir::Files),
                 QStringList{"z.cf"});
    }
#endif
};

// The tests need no GUI, so a core application suffices.
QTEST_GUILESS_MAIN(TstSettingsFile)
#include "tst_settingsfile.moc"
