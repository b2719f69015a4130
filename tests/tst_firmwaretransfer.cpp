#include "bus/messages.h"
#include "link/serialport.h"
#include "maintenance/firmwaretransfer.h"
#include "support/czastest.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/scriptedclock.h"
#include "support/seededrandom.h"

namespace {

const QString Warning = QStringLiteral("warning: NIE WYŁĄCZAJ ZEGARA Z ZASILANIA");
const QString Done = QStringLiteral("information: Aktualizacja zakonczona");
const QString Failed = QStringLiteral("error: Brak odpowiedzi, aktualizacja nieudana");

} // namespace

class TstFirmwareTransfer : public QObject {
    Q_OBJECT
private slots:
    // The file's bytes in the buffer (over what an earlier, larger file left there) are cut into
    // blocks with their counters, the last block filled with 0xFF; the gauge counts image bytes
    // against the whole file.
    void sendsTheImageInBlocks_data() {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("filler");
        QTest::addColumn<QList<int>>("lastGauges");
        QTest::newRow("104 bytes") << 104 << 2 << 28 << QList<int>{61, 96, 100};
        QTest::newRow("4100 bytes, a multiple of 64") << 4100 << 64 << 0 << QList<int>{98, 99, 100};
        QTest::newRow("8192 bytes, the largest") << 8192 << 128 << 4 << QList<int>{99, 99, 100};
    }
    void sendsTheImageInBlocks() {
        QFETCH(int, fileSize);
        QFETCH(int, blocks);
        QFETCH(int, filler);
        QFETCH(QList<int>, lastGauges);

        FileBuffer buffer;
        buffer.bytes.fill(0xAA); // left by an earlier file
        QRandomGenerator random = seededRandom();
        const QByteArray image = randomImage(fileSize - 4, random);
        const QByteArray file = firmwareFile(image);
        std::copy(file.cbegin(), file.cend(), buffer.bytes.begin());
        QCOMPARE(firmwareImage(buffer, quint16(fileSize)), image);

        ConsoleState state;
        RecordingPrompts prompts;
        ScriptedClock clock(state, prompts, {});
        FirmwareTransfer transfer(state, clock.hooks());
        QVERIFY(transfer.run(2, firmwareImage(buffer, quint16(fileSize))));

        QCOMPARE(clock.blockPayloads.size(), blocks);
        QByteArray sent;
        for (int i = 0; i < blocks; ++i) {
            QCOMPARE(clock.blockPayloads[i].size(), 65);
            QCOMPARE(quint8(clock.blockPayloads[i].at(0)), quint8(i));
            sent += clock.blockPayloads[i].mid(1);
        }
        QCOMPARE(sent.left(image.size()), image);
        QCOMPARE(sent.mid(image.size()), QByteArray(filler, '\xFF'));
        QCOMPARE(clock.gauges.size(), blocks + 1);
        QCOMPARE(clock.gauges.mid(clock.gauges.size() - lastGauges.size()), lastGauges);
        QVERIFY(std::is_sorted(clock.gauges.cbegin(), clock.gauges.cend()));
    }

    // Each row: the clock's answers to successive sendings of a block, whether a stray "!"
    // arrives during the pause after FirmwareEnter, the image size, and the whole log.
    void followsTheClocksAnswers_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("strayDuringPause");
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QStringList>("log");

        const QStringList start{"beep", Warning, "enter 3", "sleep 2000"};
        const QStringList finish{"gauge 100", "sleep 2000", "end", Done, "sleep 1000"};
        const QStringList failure{"beep", Failed};

        QTest::newRow("every block acknowledged")
            << QStringList{} << false << 100 << true
            << start + QStringList{"block 0", "gauge 61", "block 1", "gauge 96"} + finish;
        QTest::newRow("one time-out, then the same block again")
            << QStringList{"", "!"} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "gauge 96"} + finish;
        QTest::newRow("budget spent on two blocks, the third time-out fails")
            << QStringList{"", "!", "", "!", ""} << false << 200 << false
            << start + QStringList{"block 0", "block 0",  "gauge 31", "block 1",
                                   "block 1", "gauge 62", "block 2"} +
                   failure + QStringList{"gauge 94", "sleep 1000"};
        QTest::newRow("time-out on the last block with the budget spent")
            << QStringList{"", "!", "", ""} << false << 100 << false
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "block 1"} + failure +
                   QStringList{"gauge 96", "sleep 1000"};
        QTest::newRow("\"!\" together with another byte is no acknowledgement")
            << QStringList{"!Z", "!"} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "gauge 96"} + finish;
        QTest::newRow("a stray \"!\" from the pause acknowledges nothing")
            << QStringList{"", "!"} << true << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "gauge 96"} + finish;
        QTest::newRow("a second \"!\" for one block does not acknowledge the next")
            << QStringList{"!|!", "", "!"} << false << 100 << true
            << start + QStringList{"block 0", "gauge 61", "block 1", "block 1", "gauge 96"} + finish;
        // The first sending of block 0 is answered only after its resend went out, and the resend
        // is answered too; that second "!" comes once block 1, which the clock never took, has
        // begun to go out, sooner than block 1 could have crossed the line.
        QTest::newRow("a late second \"!\" for a resent block does not acknowledge the next")
            << QStringList{"!@1030", "!", "", "!"} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "block 1", "gauge 96"} +
                   finish;
        // Block 0's first sending is answered 1030 ms after it, once its resend has gone out, and
        // the resend 900 ms after that: the second "!" comes while block 1 would be waiting, long
        // after block 1 could have crossed the line. It is taken in as block 0's before block 1
        // goes, so block 1, which the clock does not take at first, is sent again.
        QTest::newRow("a resent block's late second \"!\" is its own")
            << QStringList{"!@1030", "!@900", ""} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "block 1", "gauge 96"} +
                   finish;
        // A clock that takes the sendings one after the other: each "!" 1100 ms after the one
        // before, longer than the acknowledgement time-out.
        QTest::newRow("a clock that answers the sendings in turn")
            << QStringList{"!@1100", "!@1200", ""} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "block 1", "gauge 96"} +
                   finish;
        QTest::newRow("a \"!\" sooner than the block crosses the line is not its own")
            << QStringList{"!@10", "!"} << false << 100 << true
            << start + QStringList{"block 0", "block 0", "gauge 61", "block 1", "gauge 96"} + finish;
        QTest::newRow("a \"!\" as soon as the block has crossed the line is its own")
            << QStringList{"!@36"} << false << 100 << true
            << start + QStringList{"block 0", "gauge 61", "block 1", "gauge 96"} + finish;
    }

    // Without its boxes (as the firmware campaign runs it) a transfer sends, waits and pauses
    // exactly as with them; only the beeps and the boxes are gone. It tells where it left the
    // clock: in its loader after a failure, out of it once FirmwareEnd went.
    void followsTheClocksAnswers() {
        QFETCH(QStringList, script);
        QFETCH(bool, strayDuringPause);
        QFETCH(int, imageSize);
        QFETCH(bool, completed);
        QFETCH(QStringList, log);

        for (const bool boxes : {true, false}) {
            ConsoleState state;
            state.LastRxByte = '.';
            RecordingPrompts prompts;
            ScriptedClock clock(state, prompts, script);
            if (strayDuringPause)
                prompts.whileSleeping = [&](int) {
                    clock.arriveLater("!");
                    prompts.whileSleeping = nullptr;
                };
            FirmwareTransfer::Hooks hooks = clock.hooks();
            hooks.boxes = boxes;
            FirmwareTransfer transfer(state, hooks);
            QRandomGenerator random = seededRandom();
            const QByteArray image = randomImage(imageSize, random);
            QCOMPARE(transfer.run(3, image), completed);
            QStringList expected = log;
            if (!boxes) {
                expected.removeAll(QStringLiteral("beep"));
                expected.removeAll(Warning);
                expected.removeAll(Done);
                expected.removeAll(Failed);
            }
            QCOMPARE(prompts.shown, expected);
            QVERIFY(transfer.enterSent());
            QCOMPARE(transfer.endSent(), completed);

            // A completed transfer leaves the whole image in the clock, every block in its place
            // and the last one filled up with 0xFF.
            if (completed) {
                const int blocks = bus::firmwareBlockCount(image.size());
                QByteArray loaded;
                for (int counter = 0; counter < blocks; ++counter)
                    loaded += clock.taken.value(counter);
                QCOMPARE(
                    loaded.toHex(),
                    (image + QByteArray(blocks * bus::FirmwareBlockSize - image.size(), '\xFF')).toHex());
            }

            // A block sent again carries the same counter and the same bytes.
            for (int i = 1; i < clock.blockPayloads.size(); ++i)
                if (clock.blockPayloads[i].at(0) == clock.blockPayloads[i - 1].at(0))
                    QCOMPARE(clock.blockPayloads[i], clock.blockPayloads[i - 1]);
        }
    }

    // A file of magic and check byte alone holds no image: nothing is sent, nothing shown.
    void emptyImageSendsNothing() {
        FileBuffer buffer;
        buffer.bytes.fill(0x11);
        QVERIFY(firmwareImage(buffer, 4).isEmpty());
        ConsoleState state;
        RecordingPrompts prompts;
        ScriptedClock clock(state, prompts, {});
        FirmwareTransfer transfer(state, clock.hooks());
        QVERIFY(!transfer.run(1, firmwareImage(buffer, 4)));
        QCOMPARE(prompts.shown, QStringList{});
    }

    // The line goes at some point of the transfer: nothing more is sent once it has gone, not even
    // to a port that has come back, and the transfer ends with one box that says how far it got.
    // Each row: when the line goes, the clock's answers, and everything shown and sent.
    void lostLineEndsTheTransferWithOneBox_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("log");

        const QString lost =
            QStringLiteral("error: Aktualizacja firmware przerwana: utracono połączenie z portem COM.\n");
        const QString restart = QStringLiteral("\nZegar może czekać w trybie ładowania: połącz się ponownie "
                                               "przyciskiem START i uruchom aktualizację od początku.");
        const QStringList start{"beep", Warning, "enter 1", "sleep 2000"};
        const QStringList twoBlocks{"block 0", "gauge 21", "block 1", "gauge 42"};

        QTest::newRow("while the warning box is up")
            << "warning box" << QStringList{}
            << QStringList{"beep", Warning, lost + QStringLiteral("Do zegara nic nie zostało wysłane.")};
        QTest::newRow("during the loader's start pause")
            << "loader pause" << QStringList{}
            << start + QStringList{lost + QStringLiteral("Zegar potwierdził bloki: 0 z 5.") + restart};
        QTest::newRow("while block 1 waits for its \"!\"")
            << "block 1 sent" << QStringList{}
            << start + QStringList{"block 0", "gauge 21", "block 1",
                                   lost + QStringLiteral("Zegar potwierdził bloki: 1 z 5.") + restart};
        QTest::newRow("while a resent block's second \"!\" is awaited")
            << "first of two" << QStringList{"!@1030", "!@900"}
            << start + QStringList{"block 0", "block 0",
                                   lost + QStringLiteral("Zegar potwierdził bloki: 1 z 5.") + restart};
        QTest::newRow("during the pause before the end")
            << "end pause" << QStringList{}
            << start + twoBlocks +
                   QStringList{"block 2",
                               "gauge 63",
                               "block 3",
                               "gauge 84",
                               "block 4",
                               "gauge 98",
                               "gauge 100",
                               "sleep 2000",
                               lost +
                                   QStringLiteral("Zegar potwierdził bloki: 5 z 5. Nie wysłano zakończenia "
                                                  "aktualizacji.") +
                                   restart};
        // The port finds the line gone as block 2 is written: its report, once, then the box.
        QTest::newRow("found by the send of block 2")
            << "send of block 2" << QStringList{}
            << start + twoBlocks +
                   QStringList{"error: Utracono połączenie z portem testport",
                               lost + QStringLiteral("Zegar potwierdził bloki: 2 z 5.") + restart};
    }
    void lostLineEndsTheTransferWithOneBox() {
        QFETCH(QString, when);
        QFETCH(QStringList, script);
        QFETCH(QStringList, log);
        ConsoleState state;
        RecordingPrompts prompts;
        ScriptedClock clock(state, prompts, script);
        bool lineUp = true;
        int sleeps = 0;
        prompts.whileShown = [&](const QString& text) {
            if (when == "warning box" && text == Warning.mid(QStringLiteral("warning: ").size()))
                lineUp = false;
        };
        prompts.whileSleeping = [&](int) {
            ++sleeps;
            if ((when == "loader pause" && sleeps == 1) || (when == "end pause" && sleeps == 2))
                lineUp = false;
        };
        FirmwareTransfer::Hooks hooks = clock.hooks();
        const auto sendToClock = hooks.send;
        int blocksSent = 0;
        hooks.send = [&](quint8 address, const QByteArray& payload) {
            // Nothing may go out once the line has gone.
            QVERIFY2(lineUp, qPrintable(QStringLiteral("sent to %1 after the line went").arg(address)));
            if (address == bus::FirmwareBlockAddress && ++blocksSent == 3 && when == "send of block 2") {
                lineUp = false;
                throw LineLostError("Utracono połączenie z portem testport");
            }
            sendToClock(address, payload);
            if (when == "block 1 sent" && blocksSent == 2)
                lineUp = false;
        };
        const auto now = hooks.now;
        hooks.connected = [&] {
            // Gone once the resent block 0 has had its first "!".
            if (when == "first of two" && now() > 1030 * Ms)
                lineUp = false;
            return lineUp;
        };
        FirmwareTransfer transfer(state, hooks);
        QRandomGenerator random = seededRandom();
        QVERIFY(!transfer.run(1, randomImage(300, random)));
        QVERIFY(transfer.lineLost());
        QCOMPARE(prompts.shown, log);
    }

    // What the box says, by how far the transfer got.
    void lineLostMessage() {
        QCOMPARE(firmwareLineLostMessage(false, 0, 2),
                 QStringLiteral("Aktualizacja firmware przerwana: utracono połączenie z portem COM.\n"
                                "Do zegara nic nie zostało wysłane."));
        QCOMPARE(firmwareLineLostMessage(true, 1, 128),
                 QStringLiteral("Aktualizacja firmware przerwana: utracono połączenie z portem COM.\n"
                                "Zegar potwierdził bloki: 1 z 128.\nZegar może czekać w trybie ładowania: "
                                "połącz się ponownie przyciskiem START i uruchom aktualizację od początku."));
    }

    // The further "!"s of a resent block are awaited for the longer of the time-out and the time
    // the clock took to answer the first sending, and one tick more.
    void furtherAcknowledgementWait() {
        QCOMPARE(FirmwareTransfer::furtherAcknowledgementWaitNs(41 * Ms), 1100 * Ms);
        QCOMPARE(FirmwareTransfer::furtherAcknowledgementWaitNs(1000 * Ms), 1100 * Ms);
        QCOMPARE(FirmwareTransfer::furtherAcknowledgementWaitNs(1500 * Ms), 1600 * Ms);
    }
};

CZAS_TEST_MAIN(TstFirmwareTransfer)
#include "tst_firmwaretransfer.moc"
