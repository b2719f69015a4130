/*
 * Checks the Windows-1250 table behind decodeCp1250 and encodeCp1250 in three ways: all 256 bytes
 * round-trip, a list of Polish letters and edge bytes map as expected, and selected code points
 * have no byte. The table rows expect the bytes they name "unassigned" to decode to the code point
 * of the same value (0x81 to U+0081) and to encode back to that byte. Where Qt has its own
 * windows-1250 codec, every byte and every basic-plane code point is compared with it; otherwise
 * that test is skipped.
 */
#include "settings/cp1250.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

class TstCp1250 : public QObject {
    Q_OBJECT
private slots:
    // Every byte reads as one character of its own and is written back as itself.
    void everyByteRoundTrips() {
        // char(byte) wraps values above 127 into negative chars, so the array still holds every
        // bit pattern from 0x00 to 0xFF in order.
        QByteArray all(256, '\0');
        for (int byte = 0; byte < 256; ++byte)
            all[byte] = char(byte);
        const QString text = decodeCp1250(all);
        // A size of exactly 256 shows that no byte was dropped or merged, so character i of text
        // came from byte i.
        QCOMPARE(text.size(), 256);
        QByteArray back;
        for (QChar character : text) {
            const std::optional<char> byte = encodeCp1250(character.unicode());
            QVERIFY2(byte, qPrintable(QStringLiteral("U+%1 has no byte").arg(character.unicode(), 4, 16)));
            back.append(*byte);
        }
        // Comparing as hex makes a failure show which byte came back wrong.
        QCOMPARE(back.toHex(' '), all.toHex(' '));
    }

    void knownCharacters_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<uint>("codePoint");
        const struct {
            const char* name;
            int byte;
            uint codePoint;
        } rows[] = {
            {"a", 0x61, 0x61},
            {"ą", 0xB9, 0x0105},
            {"ć", 0xE6, 0x0107},
            {"ę", 0xEA, 0x0119},
            {"ł", 0xB3, 0x0142},
            {"ń", 0xF1, 0x0144},
            {"ó", 0xF3, 0x00F3},
            {"ś", 0x9C, 0x015B},
            {"ź", 0x9F, 0x017A},
            {"ż", 0xBF, 0x017C},
            {"Ą", 0xA5, 0x0104},
            {"Ć", 0xC6, 0x0106},
            {"Ę", 0xCA, 0x0118},
            {"Ł", 0xA3, 0x0141},
            {"Ń", 0xD1, 0x0143},
            {"Ó", 0xD3, 0x00D3},
            {"Ś", 0x8C, 0x015A},
            {"Ź", 0x8F, 0x0179},
            {"Ż", 0xAF, 0x017B},
            {"euro sign", 0x80, 0x20AC},
            {"no-break space", 0xA0, 0x00A0},
            {"ß", 0xDF, 0x00DF},
            {"dot above", 0xFF, 0x02D9},
            {"unassigned 0x81", 0x81, 0x0081},
            {"unassigned 0x98", 0x98, 0x0098},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.byte << row.codePoint;
    }
    void knownCharacters() {
        QFETCH(int, byte);
        QFETCH(uint, codePoint);
        const char stored = char(byte);
        // The char16_t cast is exact here because every code point in the rows is below 0x10000.
        QCOMPARE(decodeCp1250(QByteArrayView(&stored, 1)), QString(QChar(char16_t(codePoint))));
        QCOMPARE(encodeCp1250(codePoint), std::optional<char>(stored));
    }

    void missingCharacters_data() {
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("Cyrillic Ж") << uint(0x0416);
        QTest::newRow("ñ") << uint(0x00F1);
        // U+0080 has no byte because byte 0x80 decodes to the euro sign, unlike U+0081, which
        // encodes to 0x81.
        QTest::newRow("control 0x80") << uint(0x0080);
        QTest::newRow("arrow") << uint(0x2192);
        QTest::newRow("replacement character") << uint(0xFFFD);
        QTest::newRow("outside the basic plane") << uint(0x1F600);
        // Cutting 0x10105 to 16 bits would give U+0105 and byte 0xB9, so this row catches an
        // encoder that truncates.
        QTest::newRow("0x10105 (ą plus a plane)") << uint(0x10105);
    }
    void missingCharacters() {
        QFETCH(uint, codePoint);
        QCOMPARE(encodeCp1250(codePoint), std::optional<char>());
    }

    // Where the system has a Windows-1250 codec of its own (Qt with ICU), the table reads every
    // byte and writes every character of the basic plane as that codec does, so files written
    // before the table are read the same.
    void agreesWithTheSystemCodec() {
        QStringDecoder decoder("windows-1250");
        if (!decoder.isValid())
            QSKIP("this Qt has no Windows-1250 codec of its own");
        for (int byte = 0; byte < 256; ++byte) {
            const char stored = char(byte);
            QCOMPARE(decodeCp1250(QByteArrayView(&stored, 1)), decoder.decode(QByteArrayView(&stored, 1)));
        }
        for (uint codePoint = 0; codePoint < 0x10000; ++codePoint) {
            // A lone surrogate half is not a character on its own, so it has no byte to compare.
            if (QChar::isSurrogate(codePoint))
                continue;
            // A new encoder for each code point keeps an error from an earlier character from
            // being counted against this one.
            QStringEncoder encoder("windows-1250");
            const QByteArray bytes = encoder.encode(QString(QChar(char16_t(codePoint))));
            // -1 stands for "no byte": the codec either failed or produced something other than a
            // single byte.
            const int expected = !encoder.hasError() && bytes.size() == 1 ? quint8(bytes[0]) : -1;
            const std::optional<char> ours = encodeCp1250(codePoint);
            const int got = ours ? quint8(*ours) : -1;
            QVERIFY2(got == expected, qPrintable(QStringLiteral("U+%1: %2, the system's codec %3")
                                                     .arg(codePoint, 4, 16, QLatin1Char('0'))
                                                     .arg(got)
                                                     .arg(expected)));
        }
    }
};

QTEST_APPLESS_MAIN(TstCp1250)
#include "tst_cp1250.moc"
