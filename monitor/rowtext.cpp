/*
 * Builds a captured row's column texts. A whole frame is decoded by the bus layer and described
 * through framewords; any other run of bytes gets a dash for its address and a description of why
 * it was dropped. rowTime formats a wall time to the millisecond and caches the formatted second,
 * so that rows within the same second share one local-time conversion.
 */
#include "monitor/rowtext.h"

#include "bus/frame.h"
#include "bus/framemeaning.h"
#include "monitor/framewords.h"

#include <QDateTime>
#include <limits>

namespace monitor {

namespace {

bus::FrameMeaning meaningOf(const CaptureRow& row) {
    // Only Sent rows are decoded as going to the clocks; every other row is decoded as coming from
    // a clock.
    const auto direction =
        row.kind == CaptureRow::Sent ? bus::Direction::ToClocks : bus::Direction::FromClock;
    return bus::decodeFrame(direction, bus::frameAddress(row.bytes), bus::framePayload(row.bytes));
}

QString badChecksumWords(const QByteArray& frame) {
    // The checksum is recomputed over every byte but the last and shown next to the last byte,
    // which is the checksum the frame carried.
    const quint8 expected = bus::checksum(frame.left(frame.size() - 1));
    return QStringLiteral("błędna suma kontrolna: %1 zamiast %2")
        .arg(hexWords(static_cast<quint8>(frame.back())), hexWords(expected));
}

QString droppedWords(const CaptureRow& row) {
    switch (row.kind) {
    case CaptureRow::Acknowledgement:
        return QStringLiteral("potwierdzenie bloku firmware (!)");
    case CaptureRow::RefusedLength:
        return QStringLiteral("odrzucona ramka: długość %1, najwyżej %2")
            .arg(static_cast<quint8>(row.bytes.at(bus::LengthAt)))
            .arg(bus::MaxReceivedPayload);
    case CaptureRow::BadChecksum:
        return badChecksumWords(row.bytes);
    case CaptureRow::AfterFrame:
        return QStringLiteral("odrzucone za ramką, %1").arg(bytesWords(row.length));
    case CaptureRow::Junk:
    case CaptureRow::Sent:
    case CaptureRow::Received:
        break;
    }
    // Junk ends up here, and so do the frame kinds, which rowText does not pass to this function.
    return QStringLiteral("śmieci, %1").arg(bytesWords(row.length));
}

} // namespace

RowText rowText(const CaptureRow& row, QString time) {
    RowText text;
    text.time = std::move(time);
    text.direction = row.kind == CaptureRow::Sent ? QStringLiteral("wysłane") : QStringLiteral("odebrane");
    text.hex = QString::fromLatin1(row.bytes.toHex(' ').toUpper());
    // When only part of a run was kept, its full length follows the hex, for example " … (300
    // bajtów)".
    if (row.length > row.bytes.size())
        text.hex += QStringLiteral(" … (%1)").arg(bytesWords(row.length));
    if (row.isFrame()) {
        const bus::FrameMeaning meaning = meaningOf(row);
        text.address = addressWords(meaning);
        text.meaning = meaningWords(meaning);
    } else {
        text.address = QStringLiteral("—");
        text.meaning = droppedWords(row);
    }
    return text;
}

QString rowTime(qint64 wallMsecs, bool withDate) {
    // The second's local time is worked out once for all its rows: each conversion to local time
    // has the C library look at the system's time zone file again.
    struct Second {
        // The minimum value matches no real second, so the first call always formats.
        qint64 second = std::numeric_limits<qint64>::min();
        QString text;
    };
    // Each thread has its own cache. Keeping one slot per format means that alternating between
    // list texts and file texts does not keep evicting the cached second.
    thread_local Second seconds[2]; // without the date, with it
    Second& last = seconds[withDate ? 1 : 0];
    // Floor division, also for times before the epoch: −1 ms gives second −1 and a millisecond
    // part of 999, shown as ".999".
    const qint64 second = wallMsecs >= 0 ? wallMsecs / 1000 : (wallMsecs - 999) / 1000;
    if (second != last.second) {
        last.text =
            QDateTime::fromMSecsSinceEpoch(second * 1000)
                .toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss"));
        last.second = second;
    }
    return last.text + QStringLiteral(".%1").arg(wallMsecs - second * 1000, 3, 10, QLatin1Char('0'));
}

} // namespace monitor
