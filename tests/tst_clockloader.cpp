/*
 * Drives the simulator's clock model through a firmware transfer by calling handle(address,
 * payload, ms) directly and reading the ack or image it returns, with no serial line between. A
 * clock enters its loader on FirmwareEnter, takes blocks counted from 0 at the block address, and
 * on FirmwareEnd returns the stored blocks joined and leaves the loader. Blocks are 64 bytes, as
 * the 200-byte image coming back as 256 bytes shows.
 */
#include "bus/messages.h"
#include "sim/clockmodel.h"
#include "support/firmwarefile.h"

#include <QtTest>

namespace {
QByteArray block(const QByteArray& image, int index) {
    return bus::FirmwareBlock(static_cast<quint8>(index), bus::firmwareBlockBytes(image, index));
}

// A clock at address 3 already in its loader.
sim::ClockModel loadingClock() {
    // Returned by value, so each test starts from its own fresh loader.
    sim::ClockModel clock(3, 0x0326, 0, 0);
    clock.handle(3, bus::FirmwareEnter(), 0);
    return clock;
}
} // namespace

class TstClockLoader : public QObject {
    Q_OBJECT
private slots:
    void storesBlocksInOrder_data() {
        QTest::addColumn<int>("imageSize");
        // 100 bytes take two blocks, so 128 bytes come back, the last 28 of them 0xFF.
        QTest::newRow("100 bytes, filler in the last block") << 100;
        QTest::newRow("4096 bytes, full blocks only") << 4096;
        // One byte still fills a block: 63 bytes of 0xFF follow it.
        QTest::newRow("one byte") << 1;
    }
    void storesBlocksInOrder() {
        QFETCH(int, imageSize);
        const QByteArray sent = testImage(imageSize);
        sim::ClockModel clock = loadingClock();
        const int blocks = bus::firmwareBlockCount(imageSize);
        for (int k = 0; k < blocks; ++k)
            QVERIFY2(clock.handle(bus::FirmwareBlockAddress, block(sent, k), 0).ack,
                     qPrintable(QString::number(k)));
        const auto end = clock.handle(bus::FirmwareEndAddress, bus::FirmwareEnd(), 0);
        QVERIFY(end.firmwareImage);
        QCOMPARE(end.firmwareImage->size(), blocks * bus::FirmwareBlockSize);
        QCOMPARE(end.firmwareImage->left(imageSize), sent);
        QCOMPARE(*end.firmwareImage, sent + QByteArray(blocks * bus::FirmwareBlockSize - imageSize, '\xFF'));
        QVERIFY(!clock.inLoader());
    }

    void resentBlockAcknowledgedButStoredOnce() {
        const QByteArray sent = testImage(200);
        sim::ClockModel clock = loadingClock();
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 0), 0).ack);
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 1), 0).ack);
        // A resend of the block just stored is acknowledged so the console can go on, but it is
        // not stored again: after three copies only two blocks count.
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 1), 0).ack); // its "!" was lost
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 1), 0).ack);
        QCOMPARE(clock.loader().blocksStored(), 2);
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 2), 0).ack);
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(sent, 3), 0).ack);
        const auto end = clock.handle(bus::FirmwareEndAddress, bus::FirmwareEnd(), 0);
        QCOMPARE(end.firmwareImage->left(200), sent);
        QCOMPARE(end.firmwareImage->size(), 256);
    }

    void wrongCounterNotAcknowledged_data() {
        QTest::addColumn<int>("storedFirst");
        QTest::addColumn<int>("counter");
        QTest::newRow("first block is not 0") << 0 << 1;
        QTest::newRow("a block skipped") << 2 << 3;
        // One step back is a resend and is accepted, as the test above shows; two steps back is
        // refused.
        QTest::newRow("two blocks back") << 3 << 1;
    }
    void wrongCounterNotAcknowledged() {
        QFETCH(int, storedFirst);
        QFETCH(int, counter);
        const QByteArray sent = testImage(64 * 8);
        sim::ClockModel clock = loadingClock();
        for (int k = 0; k < storedFirst; ++k)
            clock.handle(bus::FirmwareBlockAddress, block(sent, k), 0);
        QVERIFY(!clock.handle(bus::FirmwareBlockAddress, block(sent, counter), 0).ack);
        // A refused block leaves the count at the blocks stored before it.
        QCOMPARE(clock.loader().blocksStored(), storedFirst);
    }

    void blockOfWrongLengthNotAcknowledged() {
        sim::ClockModel clock = loadingClock();
        QVERIFY(!clock.handle(bus::FirmwareBlockAddress, bus::FirmwareBlock(0, QByteArray(63, 'x')), 0).ack);
        QCOMPARE(clock.loader().blocksStored(), 0);
    }

    void onlyTheLoadingClockReacts() {
        const QByteArray sent = testImage(64);
        sim::ClockModel loading = loadingClock();
        // This clock was never sent FirmwareEnter, so it takes no part in the transfer.
        sim::ClockModel other(2, 0x0326, 0, 0);
        QVERIFY(!other.handle(bus::FirmwareBlockAddress, block(sent, 0), 0).ack);
        QVERIFY(!other.handle(bus::FirmwareEndAddress, bus::FirmwareEnd(), 0).firmwareImage);
        QVERIFY(loading.handle(bus::FirmwareBlockAddress, block(sent, 0), 0).ack);
        // 64 bytes fill one block exactly, so no filler follows.
        QCOMPARE(*loading.handle(bus::FirmwareEndAddress, bus::FirmwareEnd(), 0).firmwareImage, sent);
    }

    void enteringAgainStartsANewImage() {
        const QByteArray first = testImage(192);
        const QByteArray second = testImage(64).prepend("new");
        sim::ClockModel clock = loadingClock();
        clock.handle(bus::FirmwareBlockAddress, block(first, 0), 0);
        clock.handle(bus::FirmwareBlockAddress, block(first, 1), 0);
        clock.handle(bus::clockAddress(3, true), bus::FirmwareEnter(), 0); // a failed transfer tried again
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(second, 0), 0).ack);
        QVERIFY(clock.handle(bus::FirmwareBlockAddress, block(second, 1), 0).ack);
        // The 67-byte image takes two blocks and its start matches exactly: entering again dropped
        // the first image's blocks, and counting began at 0 anew.
        QCOMPARE(clock.handle(bus::FirmwareEndAddress, bus::FirmwareEnd(), 0).firmwareImage->left(67),
                 second);
    }
};

// The model needs no widgets, so no application object is made.
QTEST_APPLESS_MAIN(TstClockLoader)
#include "tst_clockloader.moc"
