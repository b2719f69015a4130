#include "bus/messages.h"
#include "maintenance/firmwaretransfer.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"

#include <QRandomGenerator>

namespace {

// Plays the loading clock and the 100 ms tick. Each sending of a block is answered by the next
// entry of the script: receive events separated by '|', "" for silence ("!" a lone
// acknowledgement, "!Z" the same byte arriving together with another). A wait for events handles
// the next receive event if one is waiting, else one tick; handling the waiting events handles
// them all. Everything sent, shown and paused goes into one log, in order.
class ScriptedClock {
public:
    ScriptedClock(ConsoleState& state, RecordingPrompts& prompts, QStringList script)
        : state_(state), log_(prompts.shown), script_(std::move(script)) {}

    FirmwareTransfer::Hooks hooks() {
        return {[this](quint8 address, const QByteArray& payload) { send(address, payload); },
                [this] {
                    while (!pending_.isEmpty())
                        receive(pending_.takeFirst());
                },
                [this] {
                    if (!pending_.isEmpty())
                        receive(pending_.takeFirst());
                    else if (state_.ReplyWaitTicks > 0)
                        --state_.ReplyWaitTicks;
                },
                [this](int percent) {
                    log_ << QStringLiteral("gauge %1").arg(percent);
                    gauges << percent;
                },
                {}};
    }
    // A byte that arrives while the window thread is blocked.
    void arriveLater(const QByteArray& bytes) { pending_ << bytes; }

    QList<QByteArray> blockPayloads; // every FirmwareBlock payload sent, resends included

private:
    void send(quint8 address, const QByteArray& payload) {
        if (address == bus::FirmwareBlockAddress) {
            log_ << QStringLiteral("block %1").arg(quint8(payload.at(0)));
            blockPayloads << payload;
            const QString answer = script_.value(sendings_++, QStringLiteral("!"));
            if (!answer.isEmpty())
                for (const QString& event : answer.split('|'))
                    pending_ << event.toLatin1();
        } else if (address == bus::FirmwareEndAddress && payload == bus::FirmwareEnd()) {
            log_ << QStringLiteral("end");
        } else if (payload == bus::FirmwareEnter()) {
            log_ << QStringLiteral("enter %1").arg(address);
        } else {
            log_
                << QStringLiteral("unexpected %1: %2").arg(address).arg(QString::fromLatin1(payload.toHex()));
        }
    }
    // As the receive event does: a lone byte is kept, anything else leaves ".".
    void receive(const QByteArray& bytes) { state_.LastRxByte = bytes.size() == 1 ? quint8(bytes[0]) : '.'; }

    ConsoleState& state_;
    QStringList& log_;
    QStringList script_;
    int sendings_ = 0;
    QList<QByteArray> pending_;

public:
    QList<int> gauges;
};

QByteArray randomImage(int size) {
    QByteArray image(size, Qt::Uninitialized);
    for (char& b : image)
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return image;
}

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
        const QByteArray image = randomImage(fileSize - 4);
        const QByteArray file = "zfr" + image + char(0x5C);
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
    }
    void followsTheClocksAnswers() {
        QFETCH(QStringList, script);
        QFETCH(bool, strayDuringPause);
        QFETCH(int, imageSize);
        QFETCH(bool, completed);
        QFETCH(QStringList, log);

        ConsoleState state;
        state.LastRxByte = '.';
        RecordingPrompts prompts;
        ScriptedClock clock(state, prompts, script);
        if (strayDuringPause)
            prompts.whileSleeping = [&](int) {
                clock.arriveLater("!");
                prompts.whileSleeping = nullptr;
            };
        FirmwareTransfer transfer(state, clock.hooks());
        QCOMPARE(transfer.run(3, randomImage(imageSize)), completed);
        QCOMPARE(prompts.shown, log);

        // A block sent again carries the same counter and the same bytes.
        for (int i = 1; i < clock.blockPayloads.size(); ++i)
            if (clock.blockPayloads[i].at(0) == clock.blockPayloads[i - 1].at(0))
                QCOMPARE(clock.blockPayloads[i], clock.blockPayloads[i - 1]);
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

    // The line goes while the second block waits: the transfer stops there, with no resend, no
    // box of its own, no end and no closing pause (the port reports the loss).
    void lostLineEndsTheTransferWhereItStood() {
        ConsoleState state;
        RecordingPrompts prompts;
        ScriptedClock clock(state, prompts, {"!", ""});
        FirmwareTransfer::Hooks hooks = clock.hooks();
        hooks.connected = [&clock] { return clock.blockPayloads.size() < 2; };
        FirmwareTransfer transfer(state, hooks);
        QVERIFY(!transfer.run(1, randomImage(300)));
        QVERIFY(transfer.lineLost());
        QCOMPARE(prompts.shown,
                 (QStringList{"beep", Warning, "enter 1", "sleep 2000", "block 0", "gauge 21", "block 1"}));
    }
};

CZAS_TEST_MAIN(TstFirmwareTransfer)
#include "tst_firmwaretransfer.moc"
