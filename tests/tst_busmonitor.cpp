#include "bus/clocks.h"
#include "console/czasomir.h"
#include "monitor/busmonitorwindow.h"
#include "monitor/capturemodel.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/simprocess.h"
#include "support/simtrace.h"
#include "support/temphome.h"
#include "support/wirewatch.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

using monitor::CaptureRow;

// What crossed the line by the simulator's trace, as the monitor names it: "wysłane 5A 01 01 E0 3C"
// for a frame that reached the clocks, "odebrane ..." for what they put on the line.
QStringList lineByTrace(const QString& path) {
    QFile file(path);
    QStringList crossed;
    if (!file.open(QIODevice::ReadOnly))
        return crossed;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        const QString dir = entry.value(QStringLiteral("dir")).toString();
        if (dir != QLatin1String("note"))
            crossed << (dir == QLatin1String("rx") ? QStringLiteral("wysłane ")
                                                   : QStringLiteral("odebrane ")) +
                           entry.value(QStringLiteral("hex")).toString();
    }
    return crossed;
}

QStringList lineByCapture(const monitor::BusCapture& capture) {
    QStringList crossed;
    for (const CaptureRow& row : capture.rows())
        crossed << (row.kind == CaptureRow::Sent ? QStringLiteral("wysłane ") : QStringLiteral("odebrane ")) +
                       QString::fromLatin1(row.bytes.toHex(' ').toUpper());
    return crossed;
}

// A click that comes through the event loop, as the operator's does: a failure in its handler goes
// to the failure handler.
void clickAsTheOperator(QPushButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(button, QEvent::MetaCall);
}

// What the line still waits for, empty once it has gone quiet: the simulator has taken in every
// frame the console sent, each frame to an answering clock has had its reply put on the line or
// dropped, and the console has taken in every byte of those replies. The simulator writes its trace
// entry by entry, so it can be read while it runs (once, so both counts come from the same moment);
// a loaded machine may hold a receive event back far longer than a fixed wait.
QString lineNotQuiet(const QString& tracePath, const monitor::BusCapture& capture,
                     const QList<int>& answering) {
    QFile file(tracePath);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const WireTrace trace = WireTrace::parse(text);
    for (int clock : answering)
        if (trace.repliesOut[clock] + trace.dropped[clock] != trace.framesIn[clock])
            return QStringLiteral("clock %1 has had %2 frames and answered or dropped %3")
                .arg(clock)
                .arg(trace.framesIn[clock])
                .arg(trace.repliesOut[clock] + trace.dropped[clock]);
    qsizetype framesIn = 0;
    qsizetype bytesOut = 0;
    for (const SimTraceEntry& entry : parseSimTrace(text)) {
        framesIn += entry.direction == QLatin1String("rx");
        if (entry.direction == QLatin1String("tx"))
            bytesOut += QByteArray::fromHex(entry.hex.toLatin1()).size();
    }
    qsizetype framesSent = 0;
    qsizetype bytesTaken = 0;
    for (const CaptureRow& row : capture.rows()) {
        if (row.kind == CaptureRow::Sent)
            ++framesSent;
        else
            bytesTaken += row.length;
    }
    if (framesIn == framesSent && bytesTaken == bytesOut)
        return {};
    return QStringLiteral(
               "frames sent %1, taken in by the simulator %2; bytes put on the line %3, taken in %4")
        .arg(framesSent)
        .arg(framesIn)
        .arg(bytesOut)
        .arg(bytesTaken);
}

// The simulator's replies the console set aside. On a loaded machine two replies can come in one
// receive event, and the console takes the first frame of an event and drops the bytes behind it;
// which replies lie wholly inside such dropped bytes is found by their place in the byte stream,
// the same in the trace and in the capture once the line is quiet.
struct SetAside {
    PerClock<int> intact{}; // good replies, which the console never counted
    int spoilt = 0;         // replies with a bad checksum, which it never judged
    int junkBytes = 0;      // the junk in front of those replies
    qint64 bytes = 0;       // every byte dropped behind a frame, counted as junk
};

SetAside setAside(const QString& tracePath, const monitor::BusCapture& capture) {
    SetAside aside;
    QList<std::pair<qint64, qint64>> behindFrames; // [from, to) in the stream of received bytes
    qint64 at = 0;
    for (const CaptureRow& row : capture.rows()) {
        if (row.kind == CaptureRow::Sent)
            continue;
        if (row.kind == CaptureRow::AfterFrame) {
            behindFrames.append({at, at + row.length});
            aside.bytes += row.length;
        }
        at += row.length;
    }
    at = 0;
    for (const SimTraceEntry& entry : readSimTrace(tracePath)) {
        if (entry.direction != QLatin1String("tx"))
            continue;
        const QByteArray bytes = QByteArray::fromHex(entry.hex.toLatin1());
        const qint64 from = at;
        at += bytes.size();
        const bool behind = std::any_of(behindFrames.cbegin(), behindFrames.cend(), [&](const auto& span) {
            return span.first <= from && at <= span.second;
        });
        if (!behind || bytes.size() < 4 + bus::StatusPayloadSize)
            continue;
        const QByteArray frame = bytes.right(4 + bus::StatusPayloadSize);
        const int clock = static_cast<quint8>(frame.at(1)) & 0x3F;
        if (!bus::isClockAddress(clock))
            continue;
        if (bus::checksum(frame.left(frame.size() - 1)) == static_cast<quint8>(frame.back()))
            ++aside.intact[clock];
        else
            ++aside.spoilt;
        aside.junkBytes += static_cast<int>(bytes.size() - frame.size());
    }
    return aside;
}

// Hands what the bus sees to two observers.
class BothObservers : public ClockBusObserver {
public:
    BothObservers(ClockBusObserver& first, ClockBusObserver& second) : first_(first), second_(second) {}
    void sent(const QByteArray& frame, qint64 nanos) override {
        first_.sent(frame, nanos);
        second_.sent(frame, nanos);
    }
    void received(const QByteArray& bytes, qint64 nanos) override {
        first_.received(bytes, nanos);
        second_.received(bytes, nanos);
    }
    void dropped(Dropped why, QByteArrayView bytes) override {
        first_.dropped(why, bytes);
        second_.dropped(why, bytes);
    }
    void accepted(QByteArrayView frame) override {
        first_.accepted(frame);
        second_.accepted(frame);
    }

private:
    ClockBusObserver& first_;
    ClockBusObserver& second_;
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The bus monitor beside the real console polling simulated clocks over a pseudo-terminal.
class TstBusMonitor : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RecordingPrompts> recorder;
    QTemporaryDir folder;
    QString tracePath;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TForm1> form;

    // The simulator with `options`, and the console connected to it.
    bool start(const QStringList& options) {
        sim = std::make_unique<SimProcess>(QStringLiteral("clocksim"),
                                           options + QStringList{QStringLiteral("--trace-json"), tracePath});
        form = std::make_unique<TForm1>(systemDeviceTable());
        if (!sim->isReady() ||
            control<QComboBox>(*form, "ComCombo")->currentText() != QStringLiteral("clocksim"))
            return false;
        recorder->shown.clear(); // the missing settings file
        return true;
    }
    void connectConsole() { control<QPushButton>(*form, "Button_polacz")->click(); }
    // Ticks by hand, each once the line is quiet after the one before, so no two replies share a
    // receive event however slow the machine; `capture` watches the bus, the clocks in `answering`
    // reply.
    void ticks(int count, const monitor::BusCapture& capture, const QList<int>& answering = {1, 2, 3, 4}) {
        control<QTimer>(*form, "Timer")->stop();
        for (int i = 0; i < count; ++i) {
            form->bus().waitForSpacing(); // a tick sooner would be a late one and send nothing
            form->TimerTimer();
            waitForQuiet(capture, answering);
            if (QTest::currentTestFailed())
                return;
        }
    }
    void waitForQuiet(const monitor::BusCapture& capture, const QList<int>& answering) {
        QString waitingFor;
        QTRY_VERIFY2_WITH_TIMEOUT((waitingFor = lineNotQuiet(tracePath, capture, answering)).isEmpty(),
                                  qPrintable(waitingFor), 30000);
    }
    // Ends the simulator, which completes its trace. The line is quiet by then (waitForQuiet).
    void endSimulator() { sim.reset(); }
    BusMonitorWindow* openMonitor() {
        form->findChild<QAction*>(QStringLiteral("busMonitorAction"))->trigger();
        return form->busMonitor();
    }

private slots:
    void init() {
        recorder = std::make_unique<RecordingPrompts>();
        tracePath = folder.filePath(QStringLiteral("trace.jsonl"));
        QFile::remove(tracePath);
    }
    void cleanup() {
        form.reset();
        sim.reset();
        recorder.reset();
    }

    // The new item comes after "Opcje" and "Pomoc", on the same line, and opens the monitor while
    // the console is not connected; the monitor captures from then on.
    void opensFromTheMenuConnectedOrNot() {
        QVERIFY(start({}));
        QStringList captions;
        for (QAction* action : form->menuBar()->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"Opcje", "Pomoc", "Podgląd magistrali", "Zdarzenia"}));
        QVERIFY(!form->menuBar()->actions().at(0)->isEnabled());
        QVERIFY(form->menuBar()->actions().at(2)->isEnabled());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const int line = form->menuBar()->actionGeometry(form->menuBar()->actions().at(0)).top();
        for (QAction* action : form->menuBar()->actions())
            QCOMPARE(form->menuBar()->actionGeometry(action).top(), line);
        QCOMPARE(form->menuBar()->heightForWidth(form->width()), form->menuBar()->sizeHint().height());

        BusMonitorWindow* monitor = openMonitor();
        QVERIFY(monitor->isVisible());
        QVERIFY(!monitor->isModal());
        QCOMPARE(monitor->windowTitle(), QStringLiteral("Podgląd magistrali"));
        connectConsole();
        QTRY_VERIFY(monitor->model().rowCount() >= 4);
        QVERIFY(recorder->boxes().isEmpty());
    }

    // Every frame and reply of a few ticks, in the order they crossed the line, in words.
    void rowsOfAFewTicksInOrder() {
        QVERIFY(start({QStringLiteral("--clocks"), QStringLiteral("1,2,3")}));
        BusMonitorWindow* monitor = openMonitor();
        connectConsole();
        ticks(6, monitor->capture(), {1, 2, 3});
        endSimulator();
        const QStringList crossed = lineByTrace(tracePath);
        QVERIFY(crossed.size() >= 10);
        QCOMPARE(lineByCapture(monitor->capture()), crossed);

        monitor->refresh();
        const monitor::CaptureModel& model = monitor->model();
        QCOMPARE(model.rowCount(), int(crossed.size()));
        constexpr int time = monitor::columnOf(&monitor::RowText::time);
        constexpr int meaning = monitor::columnOf(&monitor::RowText::meaning);
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto text = [&](int column) {
                return model.data(model.index(row, column), Qt::DisplayRole).toString();
            };
            if (model.row(row).kind == CaptureRow::Sent && model.row(row).pollTraffic)
                QVERIFY2(text(meaning).startsWith(QStringLiteral("ustawienia: odliczanie w dół, jasność 3")),
                         qPrintable(text(meaning)));
            if (model.row(row).kind == CaptureRow::Received)
                QVERIFY(text(meaning).startsWith(QStringLiteral("odpowiedź ")));
            QVERIFY(QTime::fromString(text(time), QStringLiteral("HH:mm:ss.zzz")).isValid());
        }
        QVERIFY(recorder->boxes().isEmpty());
    }

    // With replies dropped, spoilt and behind junk, and one clock silent, each clock's figures
    // are what the simulator's trace says crossed the line.
    void statisticsAgreeWithTheLine_data() {
        QTest::addColumn<QString>("seed");
        QTest::newRow("seed 3") << QStringLiteral("3");
        QTest::newRow("seed 11") << QStringLiteral("11");
    }
    void statisticsAgreeWithTheLine() {
        QFETCH(QString, seed);
        QVERIFY(start({QStringLiteral("--drop-replies"), QStringLiteral("0.15"), QStringLiteral("--corrupt"),
                       QStringLiteral("0.1"), QStringLiteral("--junk"), QStringLiteral("0.2"),
                       QStringLiteral("--reply-delay-ms"), QStringLiteral("20"), QStringLiteral("--silent"),
                       QStringLiteral("4"), QStringLiteral("--seed"), seed}));
        BusMonitorWindow* monitor = openMonitor();
        connectConsole();
        // A dozen polls of each clock: five seconds at the console's cadence, longer on a loaded
        // machine, whose timer comes late.
        const auto polledEnough = [&] {
            for (int clock = 1; clock <= bus::ClockCount; ++clock)
                if (monitor->capture().stats().clock(clock, monitorNow()).sent < 12)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(polledEnough(), 45000);
        control<QTimer>(*form, "Timer")->stop();
        waitForQuiet(monitor->capture(), {1, 2, 3});
        endSimulator();
        const WireTrace trace = WireTrace::read(tracePath);
        QVERIFY(trace.readable);
        const SetAside aside = setAside(tracePath, monitor->capture());

        const monitor::LinkStats& stats = monitor->capture().stats();
        int spoilt = 0;
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const monitor::ClockFigures figures = stats.clock(clock, monitorNow());
            const int spoiltHere = trace.repliesOut[clock] - trace.intact[clock];
            spoilt += spoiltHere;
            const QString which = QStringLiteral("clock %1: sent %2, replies %3, unanswered %4, waiting %5; "
                                                 "trace: in %6, out %7, intact %8, dropped %9, set aside %10")
                                      .arg(clock)
                                      .arg(figures.sent)
                                      .arg(figures.replies)
                                      .arg(figures.unanswered)
                                      .arg(figures.waiting)
                                      .arg(trace.framesIn[clock])
                                      .arg(trace.repliesOut[clock])
                                      .arg(trace.intact[clock])
                                      .arg(trace.dropped[clock])
                                      .arg(aside.intact[clock]);
            QVERIFY2(figures.sent == trace.framesIn[clock] && figures.sent > 10, qPrintable(which));
            const int taken = trace.intact[clock] - aside.intact[clock];
            QVERIFY2(figures.replies == taken, qPrintable(which));
            // A silent clock drops nothing: it never answers.
            const int missing =
                clock == 4 ? figures.sent : trace.dropped[clock] + spoiltHere + aside.intact[clock];
            QVERIFY2(figures.unanswered + int(figures.waiting) == missing, qPrintable(which));
            const int settled = figures.sent - int(figures.waiting);
            QCOMPARE(figures.answeredPercent, std::optional<int>(100 * taken / settled));
            if (clock == 4) {
                QCOMPARE(figures.replies, 0);
                QVERIFY(!figures.latencyMedianMs);
                continue;
            }
            // The simulator answers 20 ms after a frame has come, so no reply is quicker. The upper
            // bound only catches a wrong unit: a slow machine (or a sanitizer build) may hold a receive
            // event back for many milliseconds.
            QVERIFY2(*figures.latencyMedianMs >= 20 && *figures.latencyWorstMs < 10000, qPrintable(which));
        }
        QVERIFY(spoilt > 0 && trace.junkReplies > 0);
        QCOMPARE(stats.line().badChecksums, spoilt - aside.spoilt);
        QCOMPARE(stats.line().junkBytes, qint64(trace.junkBytes - aside.junkBytes) + aside.bytes);
        QCOMPARE(stats.line().refusedLengths, 0);

        // The window shows them; "Zeruj" starts them again.
        monitor->refresh();
        auto* table = control<QTableWidget>(*monitor, "statisticsTable");
        QCOMPARE(table->item(0, 0)->text(), QString::number(trace.framesIn[1]));
        QCOMPARE(table->item(3, 3)->text(), QStringLiteral("0 %"));
        control<QPushButton>(*monitor, "resetButton")->click();
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("0"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("—"));
        QVERIFY(recorder->boxes().isEmpty());
    }

    // A capture bounded to 10 rows keeps the newest 10, and the window says how many it dropped.
    void boundDropsTheOldestRows() {
        QVERIFY(start({}));
        BusMonitorWindow small(nullptr, 10);
        monitor::BusCapture whole; // the line's quiet is judged by every row
        BothObservers both(small.capture(), whole);
        form->bus().setObserver(&both);
        connectConsole();
        ticks(8, whole);
        endSimulator();
        form->bus().setObserver(nullptr);
        const QStringList crossed = lineByTrace(tracePath);
        QVERIFY(crossed.size() > 12);
        QCOMPARE(lineByCapture(small.capture()), crossed.mid(crossed.size() - 10));
        QCOMPARE(small.capture().droppedRows(), qint64(crossed.size() - 10));

        small.refresh();
        QCOMPARE(small.model().rowCount(), 10);
        QVERIFY2(
            control<QLabel>(small, "droppedLabel")->text().contains(QString::number(crossed.size() - 10)),
            qPrintable(control<QLabel>(small, "droppedLabel")->text()));
    }

    // "Zapisz…" writes every captured row as tab-separated UTF-8 text under a header; a save that
    // fails part way says why and leaves the earlier file whole.
    void saveWritesTheCaptureAndAFailedSaveKeepsTheEarlierFile() {
        QVERIFY(start({}));
        BusMonitorWindow* monitor = openMonitor();
        connectConsole();
        ticks(4, monitor->capture());
        const QString path = folder.filePath(QStringLiteral("ruch.tsv"));
        recorder->nextFile = path;
        clickAsTheOperator(control<QPushButton>(*monitor, "saveButton"));
        QCOMPARE(recorder->boxes(), QStringList{"save file"});

        const QByteArray saved = readFile(path);
        const QStringList lines = QString::fromUtf8(saved).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("Czas\tKierunek\tAdres\tZnaczenie\tBajty"));
        monitor->refresh();
        const monitor::CaptureModel& model = monitor->model();
        QCOMPARE(lines.size(), model.rowCount() + 1);
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QStringList fields = lines.at(row + 1).split(QLatin1Char('\t'));
            QCOMPARE(fields.size(), 5);
            QVERIFY2(stamp.match(fields.at(0)).hasMatch(), qPrintable(fields.at(0)));
            QVERIFY(fields.at(0).endsWith(model.data(model.index(row, 0), Qt::DisplayRole).toString()));
            for (int column = 1; column < 5; ++column)
                QCOMPARE(fields.at(column), model.data(model.index(row, column), Qt::DisplayRole).toString());
        }

        // More rows, so the next file is longer than the process may now write.
        ticks(4, monitor->capture());
        recorder->shown.clear();
        rlimit saved_limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        rlimit small = saved_limit;
        small.rlim_cur = static_cast<rlim_t>(saved.size());
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        clickAsTheOperator(control<QPushButton>(*monitor, "saveButton"));
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(recorder->boxes().size(), 2);
        QVERIFY2(recorder->boxes().at(1).startsWith(
                     QStringLiteral("error: Nie można zapisać pliku %1: ").arg(path)),
                 qPrintable(recorder->boxes().at(1)));
        QCOMPARE(readFile(path), saved);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("ruch*")}, QDir::Files),
                 QStringList{"ruch.tsv"});
    }

private:
    static qint64 monitorNow() { return monotonicNanos(); }
};

CZAS_TEST_MAIN(TstBusMonitor)
#include "tst_busmonitor.moc"
