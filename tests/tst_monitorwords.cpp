/*
 * Checks the text the bus monitor gives each captured row, and the figures it keeps, for frames
 * sent and bytes received. A sent frame goes straight to BusCapture::sent, while received bytes go
 * first to BusCapture::received and then through a FrameParser that has the capture as its
 * observer, so the capture learns of the raw event before it hears what the parser found in it.
 * rowsOf renders each row through monitor::rowText, so one expected string covers direction,
 * address, meaning and bytes. The cases cover every kind of command, line faults and their counts,
 * frames split over events, firmware acknowledgements and very long junk runs.
 */
#include "bus/frame.h"
#include "bus/frameparser.h"
#include "monitor/buscapture.h"
#include "monitor/rowtext.h"
#include "support/hex.h"

#include <QtTest>

using monitor::BusCapture;
using monitor::CaptureRow;

namespace {

// A firmware block payload of 65 bytes: the block number, then 64 filler bytes. Only the first
// byte varies, so a test can check that the number is read back.
QByteArray block(int counter) {
    return QByteArray(1, static_cast<char>(counter)) + QByteArray(64, '\x33');
}

// The bytes of one receive event, as the console's bus hands them to the capture: the event first,
// then what the parser made of them.
void receive(BusCapture& capture, bus::FrameParser& parser, const QByteArray& bytes) {
    // The event must reach the capture before the parser, because the capture stamps the rows the
    // parser then reports with this event.
    capture.received(bytes, 0);
    parser.feed(bytes);
}

// Each row as "direction | address | meaning | bytes".
QStringList rowsOf(const BusCapture& capture) {
    QStringList rows;
    for (const CaptureRow& row : capture.rows()) {
        const monitor::RowText text = monitor::rowText(row);
        // Rows are joined with " | " so that one string per row can be compared whole.
        rows << QStringList{text.direction, text.address, text.meaning, text.hex}.join(QStringLiteral(" | "));
    }
    return rows;
}

} // namespace

// What the bus monitor says of every kind of frame, both ways, and of bytes that were no frame.
class TstMonitorWords : public QObject {
    Q_OBJECT
private slots:
    // The clock column is the clock the row is counted under, 0 for frames to all clocks, to
    // nobody or to the loader. pollTraffic is true only for the settings polls, which is what the
    // monitor's poll filter keys on.
    void sent_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("clock");
        QTest::addColumn<bool>("pollTraffic");

        // In these frames the last byte is the low byte of the sum of the bytes before it, e.g.
        // 5A+02+01+E0 = 0x13D gives 3D, so a changed payload needs a recomputed last byte.
        QTest::newRow("poll") << 0x02 << hex("E0")
                              << "wysłane | zegar 2 (0x02) | ustawienia: odliczanie w dół, jasność 3, "
                                 "wyświetlacz włączony | 5A 02 01 E0 3D"
                              << 2 << true;
        QTest::newRow("poll, real-time clock, display off, one-shot")
            << 0x33 << hex("38")
            << "wysłane | zegar 3, RTC (0x33) | ustawienia: odliczanie w górę, jasność 1, wyświetlacz "
               "wyłączony, żądanie jednorazowe | 5A 33 01 38 C6"
            << 3 << true;
        QTest::newRow("time broadcast") << 0xFF << QByteArray("130509")
                                        << "wysłane | wszystkie, czas (0xFF) | czas 13:05:09 | "
                                           "5A FF 06 31 33 30 35 30 39 91"
                                        << 0 << false;
        // Hour 25 still gives a row; only the meaning adds that the clocks skip it.
        QTest::newRow("time broadcast of no time of day")
            << 0xFF << QByteArray("250000")
            << "wysłane | wszystkie, czas (0xFF) | czas 25:00:00, nie godzina: zegary go pomijają | "
               "5A FF 06 32 35 30 30 30 30 86"
            << 0 << false;
        QTest::newRow("start, all clocks")
            << 0x00 << hex("01") << "wysłane | wszystkie, stoper (0x00) | stoper: start | 5A 00 01 01 5C" << 0
            << false;
        QTest::newRow("stop, all clocks")
            << 0x00 << hex("02") << "wysłane | wszystkie, stoper (0x00) | stoper: stop | 5A 00 01 02 5D" << 0
            << false;
        QTest::newRow("set, real-time clock")
            << 0x33 << hex("03 10 00")
            << "wysłane | zegar 3, RTC (0x33) | stoper: ustaw 10:00 | 5A 33 03 03 10 00 A3" << 3 << false;
        QTest::newRow("address change")
            << 0x01 << hex("01 02") << "wysłane | zegar 1 (0x01) | zmiana adresu na 2 | 5A 01 02 01 02 60"
            << 1 << false;
        QTest::newRow("firmware enter")
            << 0x44 << hex("04")
            << "wysłane | zegar 4, RTC (0x44) | początek ładowania firmware | 5A 44 01 04 A3" << 4 << false;
        QTest::newRow("firmware end")
            << 0x66 << hex("4B") << "wysłane | koniec ładowania (0x66) | koniec firmware | 5A 66 01 4B 0C"
            << 0 << false;
        QTest::newRow("unknown command")
            << 0x02 << hex("05") << "wysłane | zegar 2 (0x02) | nieznane polecenie, 1 bajt | 5A 02 01 05 62"
            << 2 << false;
        // Address 0x05 belongs to no clock, so the row names no one and the clock column stays 0.
        QTest::newRow("nobody's") << 0x05 << hex("E0 00")
                                  << "wysłane | nikt (0x05) | ramka do nikogo, 2 bajty | 5A 05 02 E0 00 41"
                                  << 0 << false;
    }
    void sent() {
        QFETCH(int, address);
        QFETCH(QByteArray, payload);
        QFETCH(QString, row);
        BusCapture capture;
        capture.sent(bus::buildFrame(static_cast<quint8>(address), payload), 0);
        QCOMPARE(rowsOf(capture), QStringList{row});
        // QTEST compares with the named column of the current data row.
        QTEST(int(capture.rows().front().clock), "clock");
        QTEST(capture.rows().front().pollTraffic, "pollTraffic");
    }

    // A firmware block is shown whole, with its number.
    void firmwareBlock() {
        BusCapture capture;
        capture.sent(bus::buildFrame(0x65, block(7)), 0);
        const monitor::RowText text = monitor::rowText(capture.rows().front());
        QCOMPARE(text.address, QStringLiteral("ładowanie (0x65)"));
        QCOMPARE(text.meaning, QStringLiteral("blok firmware nr 7"));
        // 69 tokens are the start byte, address, length, the 65 payload bytes and the checksum:
        // nothing of the block is cut.
        QCOMPARE(text.hex.split(QLatin1Char(' ')).size(), 69);
    }

    void received_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("reply") << hex("5A 01 04 12 34 03 26 CE")
                               << QStringList{"odebrane | zegar 1 (0x01) | odpowiedź 12:34, 12,00 V | "
                                              "5A 01 04 12 34 03 26 CE"};
        QTest::newRow("reply on red, minus, low voltage")
            << hex("5A C4 04 15 07 02 58 98")
            << QStringList{"odebrane | zegar 4 (0xC4) | odpowiedź -5:07 na czerwonym, 8,50 V (niskie) | "
                           "5A C4 04 15 07 02 58 98"};
        // The checksum is good here; only the address keeps the console from taking the reply, so
        // the address column shows the bare number.
        QTest::newRow("reply the console ignores")
            << hex("5A 11 04 12 34 03 26 DE")
            << QStringList{
                   "odebrane | 0x11 | odpowiedź, której konsola nie bierze | 5A 11 04 12 34 03 26 DE"};
        QTest::newRow("junk") << hex("00 13") << QStringList{"odebrane | — | śmieci, 2 bajty | 00 13"};
        QTest::newRow("junk, then a reply")
            << hex("00 13 5A 01 04 12 34 03 26 CE")
            << QStringList{"odebrane | — | śmieci, 2 bajty | 00 13",
                           "odebrane | zegar 1 (0x01) | odpowiedź 12:34, 12,00 V | 5A 01 04 12 34 03 26 CE"};
        // A declared length of 12 is refused at once, and the row holds only the five bytes read
        // up to then.
        QTest::newRow("refused length")
            << hex("5A 01 0C 00 00")
            << QStringList{"odebrane | — | odrzucona ramka: długość 12, najwyżej 11 | "
                           "5A 01 0C 00 00"};
        QTest::newRow("bad checksum")
            << hex("5A 01 04 12 34 03 26 CF")
            << QStringList{
                   "odebrane | — | błędna suma kontrolna: 0xCF zamiast 0xCE | 5A 01 04 12 34 03 26 CF"};
        // The second frame's last byte does match its sum, so it is dropped for following a frame
        // in the same event, not for its checksum.
        QTest::newRow("two replies in one event")
            << hex("5A 01 04 12 34 03 26 CE 5A 02 04 12 34 03 26 CF")
            << QStringList{"odebrane | zegar 1 (0x01) | odpowiedź 12:34, 12,00 V | 5A 01 04 12 34 03 26 CE",
                           "odebrane | — | odrzucone za ramką, 8 bajtów | 5A 02 04 12 34 03 26 CF"};
        // Without a firmware load in progress, a lone "!" is plain junk.
        QTest::newRow("a lone exclamation mark while polling")
            << hex("21") << QStringList{"odebrane | — | śmieci, 1 bajt | 21"};
    }
    void received() {
        QFETCH(QByteArray, bytes);
        BusCapture capture;
        bus::FrameParser parser;
        parser.setObserver(&capture);
        receive(capture, parser, bytes);
        QTEST(rowsOf(capture), "rows");
    }

    // The statistics and the line's faults count the rows above by kind.
    void lineFaultsAreCounted() {
        BusCapture capture;
        bus::FrameParser parser;
        parser.setObserver(&capture);
        // Junk comes as "00 13" before a refused length and as "00 00 00" after a good reply, so
        // there are two runs of 2 + 3 = 5 bytes, while the refused length and the bad checksum are
        // counted apart from them.
        for (const char* bytes :
             {"00 13 5A 01 0C", "5A 01 04 12 34 03 26 CF", "5A 01 04 12 34 03 26 CE 00 00 00"})
            receive(capture, parser, hex(bytes));
        const monitor::LineFigures& line = capture.stats().line();
        QCOMPARE(line.junkRuns, 2);
        QCOMPARE(line.junkBytes, 5);
        QCOMPARE(line.refusedLengths, 1);
        QCOMPARE(line.badChecksums, 1);
        // Only the third event's valid reply counts for clock 1.
        QCOMPARE(capture.stats().clock(1, 0).replies, 1);
    }

    // A frame spread over receive events is one row, at the event that completed it.
    void frameOverTwoEvents() {
        BusCapture capture;
        bus::FrameParser parser;
        parser.setObserver(&capture);
        receive(capture, parser, hex("5A 01"));
        QCOMPARE(capture.rows().size(), size_t(0));
        // The completing event is fed by hand to give it the time 42; receive would always pass 0.
        capture.received(hex("04 12 34 03 26 CE"), 42);
        parser.feed(hex("04 12 34 03 26 CE"));
        QCOMPARE(rowsOf(capture), QStringList{"odebrane | zegar 1 (0x01) | odpowiedź 12:34, 12,00 V | "
                                              "5A 01 04 12 34 03 26 CE"});
        // The row takes the time of the event that completed the frame, not of the one that began
        // it.
        QCOMPARE(capture.rows().front().nanos, 42);
    }

    // A loading clock's "!" is shown as the acknowledgement only when it comes alone while the console
    // loads firmware, as the console itself takes it.
    void acknowledgement_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("row");
        // The earlier sent frame sets what the capture expects, so the same "21" reads as an
        // acknowledgement or as junk depending on it.
        QTest::newRow("after a block") << bus::buildFrame(0x65, block(3)) << hex("21")
                                       << "odebrane | — | potwierdzenie bloku firmware (!) | 21";
        QTest::newRow("after entering the loader") << bus::buildFrame(0x01, hex("04")) << hex("21")
                                                   << "odebrane | — | potwierdzenie bloku firmware (!) | 21";
        QTest::newRow("with another byte")
            << bus::buildFrame(0x65, block(3)) << hex("21 00") << "odebrane | — | śmieci, 2 bajty | 21 00";
        QTest::newRow("after the end")
            << bus::buildFrame(0x66, hex("4B")) << hex("21") << "odebrane | — | śmieci, 1 bajt | 21";
    }
    void acknowledgement() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, row);
        BusCapture capture;
        bus::FrameParser parser;
        parser.setObserver(&capture);
        capture.sent(before, 0);
        receive(capture, parser, bytes);
        // mid(1) drops the row of the sent frame, leaving only the row for the received bytes.
        QCOMPARE(rowsOf(capture).mid(1), QStringList{row});
    }

    // A run of a megabyte keeps the bytes of the longest frame and its length.
    void longRunKeepsItsStart() {
        BusCapture capture;
        bus::FrameParser parser;
        parser.setObserver(&capture);
        // A megabyte with no frame start in it becomes a single junk row.
        receive(capture, parser, QByteArray(1'000'000, '\x11'));
        const CaptureRow& row = capture.rows().front();
        QCOMPARE(row.length, 1'000'000);
        // The stored bytes are cut to KeptBytes while length keeps the full count, and the hex
        // text ends with an ellipsis and that count.
        QCOMPARE(row.bytes.size(), BusCapture::KeptBytes);
        QVERIFY(monitor::rowText(row).hex.endsWith(QStringLiteral("11 … (1000000 bajtów)")));
        QCOMPARE(monitor::rowText(row).meaning, QStringLiteral("śmieci, 1000000 bajtów"));
    }
};

// No window is built here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstMonitorWords)
#include "tst_monitorwords.moc"
