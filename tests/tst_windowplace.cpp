// Where the windows go on a small screen: the main window keeps its place of the design where it
// fits and moves just enough to stay wholly on the screen where it does not (also as it grows on
// connecting); the bus monitor opens beside it where the screen has room, else where it covers the
// least of it, always wholly on the screen, and as a window of its own that the window system does
// not keep above the main window. First the two rules as plain functions over rectangles, then the
// real windows on a 1366 × 768 screen at 100, 150 and 200 %, each scale in a child process of this
// test (the scale and the screen are read once, when the application starts).
#include "console/czasomir.h"
#include "monitor/busmonitorwindow.h"
#include "shell/windowplace.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/scaledchild.h"
#include "support/temphome.h"
#ifndef Q_OS_WIN
#include "support/virtualport.h"
#endif

#include <QAction>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <iostream>

namespace {

// The screen of the real-window check, in pixels.
constexpr QSize SmallScreen{1366, 768};
constexpr char ReportOption[] = "--report-places";

QString rectText(const QRect& r) {
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect rectFrom(const QString& text) {
    const QStringList n = text.split(QLatin1Char(' '));
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

// The main window and the bus monitor as the operator opens them: the main window shown, START
// pressed on a line where nothing answers, then "Podgląd magistrali". Writes each window's frame,
// the screen's available area and whether the monitor has a window it is kept above, one a line
// (name, a tab, what).
int reportPlaces() {
    TempHome home;
    RecordingPrompts prompts;
#ifdef Q_OS_WIN
    const QString port = qEnvironmentVariable("CZAS_IDLE_PORT");
    auto devices = FakeDeviceTable::withPort(QStringLiteral("\\Device\\Serial0"), port);
#else
    VirtualPort line{QStringLiteral("testport")};
    auto devices = FakeDeviceTable::withPort(QStringLiteral("pty"), QStringLiteral("testport"));
#endif
    TForm1 form(std::move(devices));
    control<QTimer>(form, "Timer")->stop();
    const auto say = [](const char* name, const QString& what) {
        std::cout << name << '\t' << qPrintable(what) << '\n';
    };
    form.show();
    QCoreApplication::processEvents();
    say("area", rectText(form.screen()->availableGeometry()));
    say("main", rectText(form.frameGeometry()));
    control<QPushButton>(form, "Button_polacz")->click();
    QCoreApplication::processEvents();
    say("connected", form.isConnected() ? QStringLiteral("yes") : QStringLiteral("no"));
    say("main connected", rectText(form.frameGeometry()));
    control<QAction>(form, "busMonitorAction")->trigger();
    QCoreApplication::processEvents();
    BusMonitorWindow* monitor = form.busMonitor();
    say("monitor", rectText(monitor->frameGeometry()));
    const QSize frameExtra = monitor->frameGeometry().size() - monitor->size();
    say("monitor least", rectText(QRect(QPoint(), monitor->minimumSizeHint() + frameExtra)));
    say("monitor owner", monitor->parentWidget() || monitor->windowHandle()->transientParent()
                             ? QStringLiteral("owned")
                             : QStringLiteral("none"));
    return 0;
}

} // namespace

class TstWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void fittedInto_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        // The main window connected (its frame 317 × 524) at the design's place on a screen of
        // 1280 × 1000 available pixels, at each scale.
        const QRect connectedMain(311, 148, 317, 524);
        QTest::newRow("main window, 100 %: stays")
            << connectedMain << QRect(0, 0, 1280, 1000) << connectedMain;
        QTest::newRow("main window, 150 %: up by what reached below")
            << connectedMain << QRect(0, 0, 853, 667) << QRect(311, 143, 317, 524);
        QTest::newRow("main window, 200 %: taller than the screen, top on its top")
            << connectedMain << QRect(0, 0, 640, 500) << QRect(311, 0, 317, 524);
        const QRect area(0, 0, 853, 512); // 1280 × 768 at 150 %
        QTest::newRow("inside: stays") << QRect(311, 148, 317, 82) << area << QRect(311, 148, 317, 82);
        QTest::newRow("below the bottom: up just enough")
            << QRect(311, 148, 317, 524) << QRect(0, 0, 853, 666) << QRect(311, 142, 317, 524);
        QTest::newRow("past the right: left just enough")
            << QRect(700, 10, 317, 82) << area << QRect(536, 10, 317, 82);
        QTest::newRow("past the left and top: to the edges")
            << QRect(-71, -20, 400, 300) << area << QRect(0, 0, 400, 300);
        QTest::newRow("taller than the area: top on the area's top")
            << QRect(311, 148, 317, 524) << QRect(0, 0, 640, 384) << QRect(311, 0, 317, 524);
        QTest::newRow("wider than the area: left on the area's left")
            << QRect(100, 10, 1084, 100) << QRect(0, 0, 640, 384) << QRect(0, 10, 1084, 100);
        QTest::newRow("an area off the origin (a second screen, a taskbar on top)")
            << QRect(1200, 0, 317, 82) << QRect(1280, 40, 1366, 728) << QRect(1280, 40, 317, 82);
    }
    void fittedInto() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, fitted);
        QCOMPARE(::fittedInto(frame, area), fitted);
    }

    // The monitor (its frame 1084 × 674 at its own size, 658 × 347 at the least) beside the main
    // window (317 × 524 connected, its frame at the design's place where it fits) on a 1366 × 768
    // screen at each scale, the main window at the screen's left, middle and right.
    void placedBeside_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<int>("covered"); // how much of the main window's width it covers
        const QRect at100(0, 0, 1366, 768), at150(0, 0, 911, 512), at200(0, 0, 683, 384);
        // 100 %: beside on the right where there is room, else on the left, as wide as the room
        // allows; up from the main window's top just enough to stay on the screen.
        QTest::newRow("100 %, main window at the left")
            << QRect(0, 148, 317, 524) << at100 << QRect(325, 94, 1041, 674) << 0;
        QTest::newRow("100 %, main window at its place")
            << QRect(311, 148, 317, 524) << at100 << QRect(636, 94, 730, 674) << 0;
        QTest::newRow("100 %, main window at the right")
            << QRect(1049, 148, 317, 524) << at100 << QRect(0, 94, 1041, 674) << 0;
        // No room for its least width on either side: against the edge of the side with more room.
        QTest::newRow("100 %, main window in the middle")
            << QRect(524, 148, 317, 524) << at100 << QRect(708, 94, 658, 674) << 133;
        // 150 % and 200 %: the screen is too small for both side by side; the monitor is as tall as
        // the screen, the main window taller than it keeps its top on the screen's.
        QTest::newRow("150 %, main window at the left")
            << QRect(0, 0, 317, 524) << at150 << QRect(253, 0, 658, 512) << 64;
        QTest::newRow("150 %, main window in the middle")
            << QRect(297, 0, 317, 524) << at150 << QRect(253, 0, 658, 512) << 317;
        QTest::newRow("150 %, main window at the right")
            << QRect(594, 0, 317, 524) << at150 << QRect(0, 0, 658, 512) << 64;
        QTest::newRow("200 %, main window at the left")
            << QRect(0, 0, 317, 524) << at200 << QRect(25, 0, 658, 384) << 292;
        QTest::newRow("200 %, main window in the middle")
            << QRect(183, 0, 317, 524) << at200 << QRect(25, 0, 658, 384) << 317;
        QTest::newRow("200 %, main window at the right")
            << QRect(366, 0, 317, 524) << at200 << QRect(0, 0, 658, 384) << 292;
        // A screen too narrow for the monitor's least width: as wide as the screen.
        QTest::newRow("a screen narrower than the monitor's least")
            << QRect(0, 0, 317, 300) << QRect(0, 0, 600, 400) << QRect(0, 0, 600, 400) << 317;
    }
    void placedBeside() {
        QFETCH(QRect, owner);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        QFETCH(int, covered);
        const QRect got = ::placedBeside(owner, QSize(1084, 674), QSize(658, 347), area, 8);
        QCOMPARE(got, placed);
        QVERIFY(area.contains(got));
        QCOMPARE((got & owner).width(), covered);
    }

    void windowsOnASmallScreen_data() {
        QTest::addColumn<QString>("scale");
        QTest::newRow("100 %") << QStringLiteral("1");
        QTest::newRow("150 %") << QStringLiteral("1.5");
        QTest::newRow("200 %") << QStringLiteral("2");
    }
    void windowsOnASmallScreen() {
        QFETCH(QString, scale);
        QTemporaryDir folder;
        // Qt's offscreen platform with one screen of the size asked for, and window frames.
        QFile config(folder.filePath(QStringLiteral("screen.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0,
                                       "width": %1, "height": %2, "logicalDpi": 96, "dpr": 1}]})")
                .arg(SmallScreen.width())
                .arg(SmallScreen.height())
                .toUtf8());
        config.close();
        QProcessEnvironment environment;
        // A relative path: a Windows one would hold a second ':', which ends the platform's name.
        environment.insert(QStringLiteral("CZAS_TEST_PLATFORM"),
                           QStringLiteral("offscreen:configfile=screen.json"));
        const ChildRun child = runScaledChild(scale, ReportOption, environment, folder.path());
        QVERIFY2(child.ended, qPrintable(child.errors));
        QHash<QString, QString> said;
        for (const QString& line : child.lines)
            said.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1));

        const QRect area = rectFrom(said["area"]);
        const double factor = scale.toDouble();
        QCOMPARE(area,
                 QRect(0, 0, qRound(SmallScreen.width() / factor), qRound(SmallScreen.height() / factor)));
        // Disconnected the main window fits at every scale: at the design's place.
        QCOMPARE(rectFrom(said["main"]).topLeft(), QPoint(311, 148));
        QCOMPARE(said["connected"], QStringLiteral("yes"));
        const QRect main = rectFrom(said["main connected"]);
        const QRect monitor = rectFrom(said["monitor"]);
        if (main.height() <= area.height()) {
            QVERIFY2(area.contains(main), qPrintable(said["main connected"]));
            // Moved only as far as the screen's edge asks.
            QVERIFY(main.top() == 148 || main.bottom() == area.bottom());
        } else {
            QCOMPARE(main.top(), area.top());
        }
        QCOMPARE(main.left(), 311);
        // Wholly on the screen where its least size fits there; where not (its filter row is wider
        // than a 1366-pixel screen at 200 %), at its least size with its top-left corner on the
        // screen's, so the operator can move it to reach the rest.
        const QSize least = rectFrom(said["monitor least"]).size();
        if (least.width() <= area.width() && least.height() <= area.height()) {
            QVERIFY2(area.contains(monitor), qPrintable(said["monitor"] + " on " + said["area"]));
        } else {
            QCOMPARE(monitor.topLeft(), area.topLeft());
            QCOMPARE(monitor.size(), least.expandedTo(area.size().boundedTo(monitor.size())));
        }
        QCOMPARE(said["monitor owner"], QStringLiteral("none"));
        // Beside the main window where the screen has room for the monitor's least width, else
        // covering no more of it than that width asks for.
        const int room = qMax(area.right() - main.right() - 8, main.left() - area.left() - 8);
        if (room >= least.width())
            QVERIFY2((monitor & main).isEmpty(),
                     qPrintable(said["monitor"] + " beside " + said["main connected"]));
        else
            QVERIFY2((monitor & main).width() <= qMax(0, least.width() - room) + 8,
                     qPrintable(said["monitor"] + " over " + said["main connected"]));
    }
};

CZAS_TEST_MAIN_WITH_CHILD(TstWindowPlace, ReportOption, reportPlaces)

#include "tst_windowplace.moc"
