/*
 * Tests the single-byte XOR check, the container builder that appends it after a three-byte magic
 * and a body, and ReadCheckedFile, which reads a whole device into a FileBuffer and judges its
 * magic and check byte. Each read test opens a QBuffer over prepared bytes, passes it with a
 * RecordingPrompts, then compares the verdict, the prompts in the order shown, whether the device
 * was closed, and what the buffer holds afterwards. checkedFile builds the inputs, so the reader
 * and the builder are tested against each other.
 */
#include "settings/checkedfile.h"
#include "support/hex.h"
#include "support/recordingprompts.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Copies the first size bytes of the buffer; callers pass at most FileBuffer::Size, or the copy
// reads past the array.
QByteArray bufferStart(const FileBuffer& buffer, int size) {
    return QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()), size);
}

} // namespace

class TstCheckedFile : public QObject {
    Q_OBJECT
private slots:
    void xorCheckOfBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("check");
        // An empty range XORs to zero, the identity of XOR.
        QTest::newRow("nothing") << QByteArray() << 0x00;
        QTest::newRow("one byte") << hex("7A") << 0x7A;
        // 0x7A ^ 0x63 is 0x19, and 0x19 ^ 0x66 is 0x7F.
        QTest::newRow("magic zcf") << QByteArray("zcf") << (0x7A ^ 0x63 ^ 0x66);
        QTest::newRow("pairs cancel") << hex("5A 5A 01 FF FF") << 0x01;
    }
    void xorCheckOfBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, check);
        QCOMPARE(xorCheck(reinterpret_cast<const quint8*>(bytes.constData()), bytes.size()), check);
    }

    // A file in the container: the magic, the body, the XOR of both.
    void buildsContainers_data() {
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("settings magic, two bytes")
            << QByteArray("zcf") << hex("00 01") << hex("7A 63 66 00 01 7E");
        QTest::newRow("firmware magic, no body") << QByteArray("zfr") << QByteArray() << hex("7A 66 72 6E");
        // The magic gives 0x6E; an odd count of 0x5A leaves one, and 0x6E ^ 0x5A is 0x34.
        QTest::newRow("firmware magic, three bytes")
            << QByteArray("zfr") << hex("5A 5A 5A") << hex("7A 66 72 5A 5A 5A 34");
    }
    void buildsContainers() {
        QFETCH(QByteArray, magic);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, file);
        QCOMPARE(checkedFile(magic, body).toHex(' '), file.toHex(' '));
    }

    // What the reader decides and shows for each kind of file, in the order shown.
    void checksFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("shown");
        const QString badMagic = QStringLiteral("error: Zly format pliku");
        const QString badCheck = QStringLiteral("error: Bląd CRC pliku konfiguracji");

        // Shared by several rows below, which each alter their own copy of it.
        QByteArray good = checkedFile("zcf", hex("00 01 02 FF"));
        QTest::newRow("good settings file") << good << QByteArray("zcf") << true << QStringList();
        QTest::newRow("good firmware file")
            << checkedFile("zfr", QByteArray(100, '\x33')) << QByteArray("zfr") << true << QStringList();
        QTest::newRow("empty body") << checkedFile("zfr", {}) << QByteArray("zfr") << true << QStringList();
        QTest::newRow("firmware magic asked, settings given")
            << good << QByteArray("zfr") << false << QStringList{badMagic};
        QTest::newRow("magic case matters")
            << checkedFile("ZCF", hex("01")) << QByteArray("zcf") << false << QStringList{badMagic};

        QByteArray wrongCheck = good;
        // Flips the lowest bit of the check byte, so the XOR over the whole file comes to 0x01
        // instead of zero.
        wrongCheck[wrongCheck.size() - 1] = static_cast<char>(wrongCheck.back() ^ 0x01);
        QTest::newRow("wrong check byte only")
            << wrongCheck << QByteArray("zcf") << false << QStringList{QStringLiteral("beep"), badCheck};
        QByteArray damagedBody = good;
        // Index 4 is the second body byte, 0x01, so the magic and the check byte are untouched.
        damagedBody[4] = '\x40';
        QTest::newRow("damaged body")
            << damagedBody << QByteArray("zcf") << false << QStringList{QStringLiteral("beep"), badCheck};
        QByteArray bothWrong = wrongCheck;
        // A wrong magic does not stop the check-byte test: all three messages appear, magic first.
        bothWrong[0] = 'x';
        QTest::newRow("magic and check byte wrong")
            << bothWrong << QByteArray("zcf") << false
            << QStringList{badMagic, QStringLiteral("beep"), badCheck};

        // An empty file is refused with no message at all, unlike every other refused row.
        QTest::newRow("empty file") << QByteArray() << QByteArray("zcf") << false << QStringList();
        QTest::newRow("three bytes: magic alone") << QByteArray("zcf") << QByteArray("zcf") << false
                                                  << QStringList{QStringLiteral("beep"), badCheck};
        QTest::newRow("one byte z") << QByteArray("z") << QByteArray("zcf") << false
                                    << QStringList{badMagic, QStringLiteral("beep"), badCheck};
        // A lone zero byte fails the magic, yet no check-byte message follows it, unlike the lone
        // 'z' above.
        QTest::newRow("one zero byte") << hex("00") << QByteArray("zcf") << false << QStringList{badMagic};
    }
    void checksFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, magic);
        QFETCH(bool, accepted);
        QFETCH(QStringList, shown);
        RecordingPrompts prompts;
        FileBuffer buffer;
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));

        QCOMPARE(ReadCheckedFile(device, magic, buffer, prompts), accepted);
        QCOMPARE(prompts.shown, shown);
        // The reader closes the device whether it accepts the file or not.
        QVERIFY(!device.isOpen());
        // The buffer keeps the bytes read even when the file is refused.
        QCOMPARE(bufferStart(buffer, file.size()), file);
    }

    // A short file is checked against what the buffer holds: the bytes an earlier file left there
    // beyond its end count for the magic, yet such a file never passes the check byte test.
    void shortFilesNeverPass_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("z") << QByteArray("z");
        QTest::newRow("zc") << QByteArray("zc");
        QTest::newRow("zcf") << QByteArray("zcf");
        QTest::newRow("zz: its check byte is right") << QByteArray("zz");
        QTest::newRow("three equal bytes") << QByteArray("\x19\x19\x19");
    }
    void shortFilesNeverPass() {
        QFETCH(QByteArray, file);
        RecordingPrompts prompts;
        FileBuffer buffer;
        // A valid file read first fills the buffer, so the short file below overwrites only its
        // own length of it.
        QByteArray earlier = checkedFile("zcf", hex("01 02 03"));
        QBuffer first(&earlier);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(ReadCheckedFile(first, "zcf", buffer, prompts));

        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(!ReadCheckedFile(device, "zcf", buffer, prompts));
        QVERIFY(!prompts.shown.isEmpty());
        // Beyond the short file's length the buffer still holds the earlier file's bytes.
        QCOMPARE(bufferStart(buffer, earlier.size()), file + earlier.mid(file.size()));
    }

    void readsFromTheStartWhereverTheFileStands() {
        RecordingPrompts prompts;
        FileBuffer buffer;
        QByteArray file = checkedFile("zfr", QByteArray(70, '\x42'));
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // Moving the read position away from zero must not matter: the reader still gets the file
        // from its first byte.
        QVERIFY(device.seek(10));
        QVERIFY(ReadCheckedFile(device, "zfr", buffer, prompts));
        QCOMPARE(bufferStart(buffer, file.size()), file);
    }

    void sizes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fits");
        // A file of exactly FileBuffer::Size bytes is accepted, and one byte more is refused.
        QTest::newRow("largest") << FileBuffer::Size << true;
        QTest::newRow("one byte too many") << FileBuffer::Size + 1 << false;
        QTest::newRow("far too large") << 100000 << false;
    }
    void sizes() {
        QFETCH(int, size);
        QFETCH(bool, fits);
        RecordingPrompts prompts;
        FileBuffer buffer;
        // Marks the buffer so the test can see that a file too large to fit leaves it untouched.
        buffer.bytes.fill(0xEE);
        // Three bytes of magic and one check byte make the file exactly size bytes long.
        QByteArray file = checkedFile("zfr", QByteArray(size - 4, '\x55'));
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));

        QCOMPARE(ReadCheckedFile(device, "zfr", buffer, prompts), fits);
        QVERIFY(!device.isOpen());
        if (fits) {
            QCOMPARE(prompts.shown, QStringList());
            QCOMPARE(bufferStart(buffer, size), file);
        } else {
            QCOMPARE(
                prompts.shown,
                QStringList{QStringLiteral("error: Plik jest za duży: %1 bajtów, najwyżej 8192").arg(size)});
            // Every byte still holds the 0xEE mark, so nothing of the oversized file was copied
            // in.
            QCOMPARE(bufferStart(buffer, FileBuffer::Size), QByteArray(FileBuffer::Size, '\xEE'));
        }
    }

    // A file whose bytes cannot be read is refused without a message.
    void failedReadIsSilent() {
        RecordingPrompts prompts;
        FileBuffer buffer;
        QByteArray file = checkedFile("zcf", hex("01"));
        QBuffer writeOnly(&file);
        QVERIFY(writeOnly.open(QIODevice::WriteOnly | QIODevice::Append));
        // Qt warns on reading a write-only device; the test expects this warning so it does not
        // count as unexpected output.
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::read (QBuffer): WriteOnly device");
        QVERIFY(!ReadCheckedFile(writeOnly, "zcf", buffer, prompts));
        QCOMPARE(prompts.shown, QStringList());
        QVERIFY(!writeOnly.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstCheckedFile)
#include "tst_checkedfile.moc"
