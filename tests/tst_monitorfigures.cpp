#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/messages.h"
#include "monitor/busmonitorwindow.h"
#include "monitor/capturemodel.h"
#include "monitor/linkstats.h"
#include "monitor/rowtext.h"
#include "monitor/trafficlistview.h"
#include "support/controls.h"
#include "support/czastest.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

using monitor::CaptureFilter;
using monitor::CaptureRow;
using monitor::ClockFigures;
using monitor::LinkStats;

namespace {

constexpr qint64 Ms = 1'000'000; // nanoseconds

// Feeds `stats` one clock's traffic written as "s0 r12 s100": a frame sent ("s") or a reply
// accepted ("r") at so many milliseconds.
void play(LinkStats& stats, int clock, const QString& script) {
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qint64 at = step.mid(1).toLongLong() * Ms;
        if (step.startsWith(QLatin1Char('s')))
            stats.frameSent(clock, at);
        else
            stats.replyAccepted(clock, at);
    }
}

QString figuresText(const ClockFigures& f) {
    const auto optional = [](const auto& value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    return QStringLiteral("sent %1 replies %2 unanswered %3 waiting %4 answered %5 median %6 worst %7")
        .arg(f.sent)
        .arg(f.replies)
        .arg(f.unanswered)
        .arg(f.waiting ? 1 : 0)
        .arg(optional(f.answeredPercent), optional(f.latencyMedianMs), optional(f.latencyWorstMs));
}

// A capture row as the capture makes it for a frame or for bytes that were no frame.
CaptureRow row(CaptureRow::Kind kind, int clock, bool everyClock = false, bool pollTraffic = false) {
    CaptureRow made;
    made.kind = kind;
    made.clock = static_cast<quint8>(clock);
    made.everyClock = everyClock;
    made.pollTraffic = pollTraffic;
    return made;
}

} // namespace

Q_DECLARE_METATYPE(CaptureRow)

// The bus monitor's figures and filter, row by row: what each clock's statistics say over the last
// minute as a clock the test moves goes by, which rows a filter lets through, the list following
// the line, and the window's rows and items, one for each clock of the bus.
class TstMonitorFigures : public QObject {
    Q_OBJECT

private slots:
    void filterShows_data() {
        QTest::addColumn<CaptureRow>("row");
        QTest::addColumn<int>("clock"); // "Zegar:", 0 for "Wszystkie"
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("hidePolls");
        QTest::addColumn<bool>("shown");

        const CaptureRow pollTo2 = row(CaptureRow::Sent, 2, false, true);
        const CaptureRow replyFrom2 = row(CaptureRow::Received, 2, false, true);
        const CaptureRow commandToLast = row(CaptureRow::Sent, bus::ClockCount);
        const CaptureRow replyToCommand = row(CaptureRow::Received, bus::ClockCount);
        const CaptureRow toAll = row(CaptureRow::Sent, 0, true);
        const CaptureRow junk = row(CaptureRow::Junk, 0);
        const CaptureRow badChecksum = row(CaptureRow::BadChecksum, 0);
        const CaptureRow acknowledgement = row(CaptureRow::Acknowledgement, 0);
        constexpr int Both = CaptureFilter::BothWays;
        constexpr int Sent = CaptureFilter::SentOnly;
        constexpr int Received = CaptureFilter::ReceivedOnly;

        QTest::newRow("poll, every row") << pollTo2 << 0 << Both << false << true;
        QTest::newRow("poll, its clock") << pollTo2 << 2 << Both << false << true;
        QTest::newRow("poll, another clock") << pollTo2 << 3 << Both << false << false;
        QTest::newRow("poll, polls hidden") << pollTo2 << 0 << Both << true << false;
        QTest::newRow("poll, sent only") << pollTo2 << 2 << Sent << false << true;
        QTest::newRow("poll, received only") << pollTo2 << 2 << Received << false << false;
        QTest::newRow("poll's reply, received only") << replyFrom2 << 2 << Received << false << true;
        QTest::newRow("poll's reply, sent only") << replyFrom2 << 0 << Sent << false << false;
        QTest::newRow("poll's reply, polls hidden") << replyFrom2 << 2 << Both << true << false;
        QTest::newRow("poll's reply, another clock") << replyFrom2 << 1 << Received << false << false;
        QTest::newRow("command to the last clock, its clock")
            << commandToLast << bus::ClockCount << Sent << true << true;
        QTest::newRow("command to the last clock, clock 1") << commandToLast << 1 << Both << false << false;
        QTest::newRow("reply to a command, polls hidden")
            << replyToCommand << bus::ClockCount << Received << true << true;
        QTest::newRow("to all clocks, clock 3") << toAll << 3 << Both << true << true;
        QTest::newRow("to all clocks, received only") << toAll << 0 << Received << false << false;
        QTest::newRow("junk, every row") << junk << 0 << Both << true << true;
        QTest::newRow("junk, received only") << junk << 0 << Received << false << true;
        QTest::newRow("junk, sent only") << junk << 0 << Sent << false << false;
        QTest::newRow("junk, clock 1") << junk << 1 << Both << false << false;
        QTest::newRow("bad checksum, clock 2") << badChecksum << 2 << Received << false << false;
        QTest::newRow("bad checksum, received only") << badChecksum << 0 << Received << false << true;
        QTest::newRow("acknowledgement, received only") << acknowledgement << 0 << Received << true << true;
    }
    void filterShows() {
        QFETCH(CaptureRow, row);
        QFETCH(int, clock);
        QFETCH(int, direction);
        QFETCH(bool, hidePolls);
        QFETCH(bool, shown);
        CaptureFilter filter;
        filter.clock = clock;
        filter.direction = static_cast<CaptureFilter::Direction>(direction);
        filter.hidePolls = hidePolls;
        QCOMPARE(filter.shows(row), shown);
    }

    // A clock's figures after its traffic, read at `now`: the totals count everything since the
    // start, the share answered and the latencies only the frames sent in the last minute whose
    // wait is over (a reply came, or the next frame to the clock went out first).
    void clockFiguresOverTheLastMinute_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<QString>("figures");

        QTest::newRow("one answered")
            << "s0 r12" << qint64(1000)
            << "sent 1 replies 1 unanswered 0 waiting 0 answered 100 median 12 worst 12";
        QTest::newRow("unanswered once the next frame goes")
            << "s0 s100" << qint64(1000)
            << "sent 2 replies 0 unanswered 1 waiting 1 answered 0 median - worst -";
        QTest::newRow("nothing settled yet")
            << "s0" << qint64(1000) << "sent 1 replies 0 unanswered 0 waiting 1 answered - median - worst -";
        QTest::newRow("median of three")
            << "s0 r10 s100 r130 s200 r220" << qint64(1000)
            << "sent 3 replies 3 unanswered 0 waiting 0 answered 100 median 20 worst 30";
        QTest::newRow("median of two is the lower")
            << "s0 r10 s100 r140" << qint64(1000)
            << "sent 2 replies 2 unanswered 0 waiting 0 answered 100 median 10 worst 40";
        QTest::newRow("two of three answered")
            << "s0 r10 s100 s200 r205 s300" << qint64(1000)
            << "sent 4 replies 2 unanswered 1 waiting 1 answered 66 median 5 worst 10";
        QTest::newRow("a late reply is the next frame's")
            << "s0 s100 r150" << qint64(1000)
            << "sent 2 replies 1 unanswered 1 waiting 0 answered 50 median 50 worst 50";
        QTest::newRow("a reply nobody waited for")
            << "r10" << qint64(1000) << "sent 0 replies 1 unanswered 0 waiting 0 answered - median - worst -";
        // The minute's edge, as the clock moves past the first frame.
        QTest::newRow("a minute old still counts")
            << "s0 r10 s100" << qint64(60'000)
            << "sent 2 replies 1 unanswered 0 waiting 1 answered 100 median 10 worst 10";
        QTest::newRow("a minute and a millisecond old is gone")
            << "s0 r10 s100" << qint64(60'001)
            << "sent 2 replies 1 unanswered 0 waiting 1 answered - median - worst -";
        const QString halfMinute = QStringLiteral("s0 s100 r110 s30000 r30050 s60050");
        QTest::newRow("the unanswered frame has gone")
            << halfMinute << qint64(60'060)
            << "sent 4 replies 2 unanswered 1 waiting 1 answered 100 median 10 worst 50";
        QTest::newRow("half a minute on")
            << halfMinute << qint64(65'000)
            << "sent 4 replies 2 unanswered 1 waiting 1 answered 100 median 50 worst 50";
        QTest::newRow("long after") << halfMinute << qint64(200'000)
                                    << "sent 4 replies 2 unanswered 1 waiting 1 answered - median - worst -";
        // Frames settled while no one looked are let go as the minute moves on.
        QTest::newRow("only the last minute of a long run")
            << "s0 r50 s1000 r1050 s61000 s62000 r62001 s63000 r63002" << qint64(63'000)
            << "sent 5 replies 4 unanswered 1 waiting 0 answered 66 median 1 worst 2";
    }
    void clockFiguresOverTheLastMinute() {
        QFETCH(QString, script);
        QFETCH(qint64, nowMs);
        QFETCH(QString, figures);
        LinkStats stats;
        // On the bus's last clock; the clock before it has traffic of its own, which must not mix.
        play(stats, bus::ClockCount - 1, QStringLiteral("s0 s10 s20 r25"));
        play(stats, bus::ClockCount, script);
        QCOMPARE(figuresText(stats.clock(bus::ClockCount, nowMs * Ms)), figures);
        stats.reset();
        QCOMPARE(figuresText(stats.clock(bus::ClockCount, nowMs * Ms)),
                 QStringLiteral("sent 0 replies 0 unanswered 0 waiting 0 answered - median - worst -"));
    }

    // The list follows the line: rows that came while it stood at its end are laid out and shown
    // at its bottom, refresh after refresh, though it redraws only them; a list scrolled back by
    // the operator stays where it is; a filter lays the whole list out again.
    void listFollowsTheLine() {
        BusMonitorWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        monitor::BusCapture& capture = window.capture();
        auto* list = control<QTableView>(window, "trafficList");
        // Five redraws a second or more while it is shown.
        QTRY_VERIFY(control<QTimer>(window, "refreshTimer")->isActive());
        QVERIFY(control<QTimer>(window, "refreshTimer")->interval() <= 200);
        const auto lastShown = [&] {
            const QModelIndex bottom = list->indexAt(QPoint(2, list->viewport()->height() - 2));
            return bottom.isValid() ? bottom.row() : list->model()->rowCount() - 1;
        };
        int sent = 0;
        const auto sendSome = [&](int count) {
            for (int i = 0; i < count; ++i, ++sent)
                capture.sent(
                    bus::buildFrame(static_cast<quint8>(sent % bus::ClockCount + 1), bus::SettingsPoll(0xE0)),
                    sent * 100 * Ms);
        };
        for (int refresh = 0; refresh < 30; ++refresh) {
            sendSome(3);
            window.refresh();
            QCoreApplication::processEvents();
            QCOMPARE(list->model()->rowCount(), sent);
            QCOMPARE(lastShown(), sent - 1);
            QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        }
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        // What the window shows, drawn a few rows at a time, is what drawing it whole shows.
        const QRect viewport(list->viewport()->mapTo(&window, QPoint()), list->viewport()->size());
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(viewport);
        const QImage whole = window.grab().toImage().copy(viewport);
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(list->model()->data(list->model()->index(sent - 1, 0)).toString(),
                 list->indexAt(QPoint(2, list->viewport()->height() - 2)).data().toString());

        list->verticalScrollBar()->setValue(0);
        sendSome(5);
        window.refresh();
        QCoreApplication::processEvents();
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QCOMPARE(list->indexAt(QPoint(2, 2)).row(), 0);

        control<QComboBox>(window, "clockFilter")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(list->model()->rowCount(), (sent + bus::ClockCount - 1) / bus::ClockCount);
        QCOMPARE(lastShown(), list->model()->rowCount() - 1);
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    }

    // The list's cells, drawn from kept pictures and plain figures, look as a plain table draws
    // them: texts, elided texts, times of one second and of the next, a selected row, the grid.
    void listDrawnAsAPlainTable_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("the application's font") << QApplication::font() << 0;
        QFont larger = QApplication::font();
        larger.setPointSizeF(13.5);
        QTest::newRow("larger, taller rows") << larger << 27;
        QTest::newRow("fixed pitch") << QFontDatabase::systemFont(QFontDatabase::FixedFont) << 0;
    }
    void listDrawnAsAPlainTable() {
        QFETCH(QFont, font);
        QFETCH(int, rowHeight);
        const QStringList rows = {
            QStringLiteral("23:59:07.041|wysłane|zegar 2|ustawienia|5A 02 03 60 BC"),
            QStringLiteral("23:59:07.141|odebrane|zegar 2|stan: 12:34, 12,6 V|5A 02 04 12 34 03 26"),
            QStringLiteral("23:59:07.141|wysłane|zegar 3|ustawienia|5A 03 03 60 BB"),
            QStringLiteral("23:59:08.007|wysłane|wszystkie zegary|czas komputera 23:59:08, a to jest "
                           "znaczenie tak długie, że musi być ucięte|5A 00 05 23 59 08"),
            QStringLiteral("00:00:00.000|odebrane|—|śmieci, 3 bajty|12 34 56"),
            QStringLiteral("7|||99|100 %"),
        };
        QStandardItemModel model(int(rows.size()), 5);
        for (int row = 0; row < rows.size(); ++row) {
            const QStringList cells = rows[row].split(QLatin1Char('|'));
            for (int column = 0; column < cells.size(); ++column)
                model.setItem(row, column, new QStandardItem(cells[column]));
        }
        const auto view = [&](QTableView* table) {
            table->setFont(font);
            table->setModel(&model);
            table->verticalHeader()->hide();
            table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            table->verticalHeader()->setDefaultSectionSize(rowHeight > 0 ? rowHeight
                                                                         : QFontMetrics(font).height() + 4);
            table->setWordWrap(false);
            table->horizontalHeader()->setStretchLastSection(true);
            // The times fit their column, as in the monitor's own font.
            table->setColumnWidth(0, QFontMetrics(font).horizontalAdvance(rows.front().left(12)) + 12);
            for (int column = 1; column < 4; ++column)
                table->setColumnWidth(column, monitor::CaptureColumns[column].width);
            table->resize(900, 260);
            table->selectRow(2);
            table->show();
            return std::unique_ptr<QTableView>(table);
        };
        const auto ours = view(new monitor::TrafficListView);
        const auto plain = view(new QTableView);
        QVERIFY(QTest::qWaitForWindowExposed(ours.get()) && QTest::qWaitForWindowExposed(plain.get()));
        QCOMPARE(ours->viewport()->grab().toImage(), plain->viewport()->grab().toImage());
        // Drawn again from what it kept, it is the same.
        QCOMPARE(ours->viewport()->grab().toImage(), plain->viewport()->grab().toImage());
    }

    // While the list follows the line its scroll bar is drawn at most once a second, yet it
    // catches up: what the window shows of it comes to be what drawing it anew shows. A change the
    // operator makes is shown at once.
    void scrollBarCatchesUpWithTheList() {
        BusMonitorWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = control<QTableView>(window, "trafficList");
        QScrollBar* bar = list->verticalScrollBar();
        const auto shownAndDrawn = [&] {
            const QRect place(bar->mapTo(&window, QPoint()), bar->size());
            const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(place);
            return std::pair(shown.convertToFormat(QImage::Format_RGB32),
                             bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
        };
        int sent = 0;
        for (int refresh = 0; refresh < 40; ++refresh) {
            for (int i = 0; i < 4; ++i, ++sent)
                window.capture().sent(bus::buildFrame(1, bus::SettingsPoll(0xE0)), sent * 100 * Ms);
            window.refresh();
            QCoreApplication::processEvents();
        }
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(shownAndDrawn().first == shownAndDrawn().second, 5000);

        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        const auto [shown, drawn] = shownAndDrawn();
        QCOMPARE(shown, drawn);
    }

    // The window has a statistics row and a filter item for each clock of the bus, and its figures
    // follow the clock it reads the last minute by.
    void everyClockHasItsRowAndItem() {
        BusMonitorWindow window;
        qint64 now = 0;
        window.setClock([&now] { return now; });
        monitor::BusCapture& capture = window.capture();
        bus::FrameParser parser;
        parser.setObserver(&capture);
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const qint64 sentAt = clock * 100 * Ms;
            capture.sent(bus::buildFrame(static_cast<quint8>(clock), bus::SettingsPoll(0xE0)), sentAt);
            if (clock == bus::ClockCount)
                continue; // the last clock stays silent
            const QByteArray reply =
                bus::buildFrame(static_cast<quint8>(clock), QByteArray::fromHex("12340326"));
            capture.received(reply, sentAt + clock * Ms);
            parser.feed(reply);
        }
        capture.sent(bus::buildFrame(bus::ClockCount, bus::SettingsPoll(0xE0)), 1000 * Ms);

        auto* table = control<QTableWidget>(window, "statisticsTable");
        const auto cells = [&](int clock) {
            QStringList texts;
            for (int column = 0; column < table->columnCount(); ++column)
                texts << table->item(clock - 1, column)->text();
            return texts.join(QLatin1Char('|'));
        };
        now = 2000 * Ms;
        window.refresh();
        QCOMPARE(table->rowCount(), bus::ClockCount);
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            QCOMPARE(table->verticalHeaderItem(clock - 1)->text(), QStringLiteral("Zegar %1").arg(clock));
        QCOMPARE(cells(1), QStringLiteral("1|1|0|100 %|1,0 ms|1,0 ms"));
        QCOMPARE(cells(2), QStringLiteral("1|1|0|100 %|2,0 ms|2,0 ms"));
        QCOMPARE(cells(bus::ClockCount), QStringLiteral("2|0|1|0 %|—|—"));
        // The last minute moves on past every frame; the totals stay.
        now = 61'001 * Ms;
        window.refresh();
        QCOMPARE(cells(1), QStringLiteral("1|1|0|—|—|—"));
        QCOMPARE(cells(bus::ClockCount), QStringLiteral("2|0|1|—|—|—"));

        auto* clockFilter = control<QComboBox>(window, "clockFilter");
        QCOMPARE(clockFilter->count(), 1 + bus::ClockCount);
        QCOMPARE(clockFilter->itemText(0), QStringLiteral("Wszystkie"));
        clockFilter->setCurrentIndex(bus::ClockCount);
        QCOMPARE(clockFilter->currentText(), QString::number(bus::ClockCount));
        window.refresh();
        QCOMPARE(window.model().filter().clock, bus::ClockCount);
        QCOMPARE(window.model().rowCount(), 2); // the last clock's two polls
        for (int i = 0; i < window.model().rowCount(); ++i)
            QCOMPARE(int(window.model().row(i).clock), bus::ClockCount);
    }
};

CZAS_TEST_MAIN(TstMonitorFigures)
#include "tst_monitorfigures.moc"
