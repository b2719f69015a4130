// Every text of every window fits its control with the fonts the console uses, and no control
// covers another or sticks out of its parent beyond what the windows' design itself does. The
// same windows are measured again at 150 % and 200 % scale, in a child process of this test (the
// scale is read once, when the application starts), and must show nothing that 100 % does not.
#include "bus/clocks.h"
#include "bus/status.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "console/pomoc.h"
#include "link/jakiecomy.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/scaledchild.h"
#include "support/temphome.h"
#ifndef Q_OS_WIN
#include "support/virtualport.h"
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionProgressBar>

#include <iostream>

namespace {

// One thing wrong with a window: `key` names it without its size, so that the same fault at
// another scale compares equal; `detail` says by how much.
struct Finding {
    QString key;
    QString detail;
};

// A control's name as the window knows it: its named ancestors inside the window, then its own.
QString pathOf(const QWidget* w) {
    QStringList names;
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    return names.join(QLatin1Char('/'));
}

// The controls of a window: its named widgets, not a control's own inner parts (Qt names those
// "qt_...", or not at all) and not other windows it owns.
void collectControls(QWidget* parent, QList<QWidget*>& out) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        const bool named = !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
        if (named)
            out << w;
        // An unnamed plain container (a main window's central widget) holds controls; an unnamed
        // part of a control does not.
        if (named || w->metaObject() == &QWidget::staticMetaObject)
            collectControls(w, out);
    }
}

// How far the ink of a text drawn inside `area` with `alignment` reaches beyond the area, across
// and up or down. Across, the text is placed as the control places it; up or down, only its ink's
// height is compared with the area's, since each style rounds the vertical place its own way.
QSize cutOf(const QString& text, const QFontMetrics& metrics, const QRect& area, Qt::Alignment alignment) {
    const int advance = metrics.horizontalAdvance(text);
    int x = area.left();
    if (alignment & Qt::AlignHCenter)
        x += (area.width() - advance) / 2;
    else if (alignment & Qt::AlignRight)
        x = area.right() + 1 - advance;
    const QRect ink = metrics.tightBoundingRect(text).translated(x, 0);
    return {qMax(0, qMax(area.left() - ink.left(), ink.right() - area.right())),
            qMax(0, ink.height() - area.height())};
}

struct Text {
    QString text;
    QRect area;              // where the control lets its text go, in its own coordinates
    Qt::Alignment alignment; // how it places the text there
};

// A line edit's text area: the style's contents, less the text margins and the edit's own fixed
// margins of 2 px on each side and 1 px above and below.
QRect lineEditArea(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).adjusted(2, 1, -2, -1);
}

// The texts a control shows, each with the area it may take. A progress bar and a combo box are
// measured with the widest text they can show.
QList<Text> textsOf(QWidget* w) {
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return {};
        const int margin = label->margin();
        return {{label->text(), label->contentsRect().adjusted(margin, margin, -margin, -margin),
                 label->alignment()}};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The indicator of a check box or a radio button and the gap after it are no room for
        // the caption.
        if (qobject_cast<QCheckBox*>(w))
            return {{option.text, style->subElementRect(QStyle::SE_CheckBoxContents, &option, w),
                     Qt::AlignLeft | Qt::AlignVCenter}};
        if (qobject_cast<QRadioButton*>(w))
            return {{option.text, style->subElementRect(QStyle::SE_RadioButtonContents, &option, w),
                     Qt::AlignLeft | Qt::AlignVCenter}};
        return {
            {option.text, style->subElementRect(QStyle::SE_PushButtonContents, &option, w), Qt::AlignCenter}};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->displayText().isEmpty())
            return {};
        return {{edit->displayText(), lineEditArea(edit), edit->alignment()}};
    }
    if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        if (!bar->isTextVisible())
            return {};
        QStyleOptionProgressBar option;
        option.initFrom(bar);
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.progress = bar->maximum();
        option.text = bar->format().replace(QLatin1String("%p"), QString::number(100));
        option.textVisible = true;
        option.textAlignment = bar->alignment();
        option.state |= QStyle::State_Horizontal;
        // Inside the bar's frame: a style sheet's border, or the margins of a bar that draws its own.
        const QRect inside =
            style->subElementRect(QStyle::SE_ProgressBarContents, &option, w) & bar->contentsRect();
        return {{option.text, inside, Qt::AlignCenter}};
    }
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        option.frame = list->hasFrame();
        QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
        if (list->lineEdit())
            field = lineEditArea(list->lineEdit()).translated(list->lineEdit()->pos());
        QList<Text> texts;
        for (int i = 0; i < list->count(); ++i)
            texts << Text{list->itemText(i), field, Qt::AlignLeft | Qt::AlignVCenter};
        return texts;
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        return {{option.text,
                 style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w),
                 Qt::AlignLeft | Qt::AlignVCenter}};
    }
    return {};
}

// How far `inner` reaches beyond `outer` on the worst side, across and up or down.
QSize overhang(const QRect& inner, const QRect& outer) {
    return {qMax(0, qMax(outer.left() - inner.left(), inner.right() - outer.right())),
            qMax(0, qMax(outer.top() - inner.top(), inner.bottom() - outer.bottom()))};
}

QString pixels(const QSize& size) {
    return QStringLiteral("%1 px across, %2 px up or down").arg(size.width()).arg(size.height());
}

// What is wrong with the texts and places of a window's controls; `windowName` begins each key.
QList<Finding> inspect(QWidget* window, const QString& windowName) {
    QList<QWidget*> controls;
    collectControls(window, controls);
    QList<Finding> findings;
    for (QWidget* w : controls) {
        const QString name = windowName + QStringLiteral(": ") + pathOf(w);
        for (const Text& text : textsOf(w)) {
            const QSize cut = cutOf(text.text, w->fontMetrics(), text.area, text.alignment);
            if (!cut.isNull())
                findings << Finding{QStringLiteral("%1 cuts \"%2\"").arg(name, text.text),
                                    QStringLiteral("by %1 (room %2 × %3)")
                                        .arg(pixels(cut))
                                        .arg(text.area.width())
                                        .arg(text.area.height())};
        }
        const QRect parentArea = w->parentWidget()->rect();
        if (const QSize out = overhang(w->geometry(), parentArea); !out.isNull())
            findings << Finding{QStringLiteral("%1 sticks out of its parent").arg(name),
                                QStringLiteral("by %1").arg(pixels(out))};
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->parentWidget() != b->parentWidget())
                continue;
            const QRect common = a->geometry() & b->geometry();
            if (common.isEmpty())
                continue;
            QStringList pair{pathOf(a), pathOf(b)};
            pair.sort();
            findings << Finding{QStringLiteral("%1: %2 overlaps %3").arg(windowName, pair[0], pair[1]),
                                QStringLiteral("by %1 × %2 px").arg(common.width()).arg(common.height())};
        }
    return findings;
}

// The widest realistic readouts of a clock: two-digit minutes and seconds, a two-digit voltage.
bus::ClockStatus widestStatus(int clock) {
    bus::ClockStatus status;
    status.clock = clock;
    status.timeText = QStringLiteral("88:88");
    status.volts100 = 8888;
    status.voltageText = bus::voltageText(status.volts100);
    return status;
}

#ifdef Q_OS_WIN
// A COM port on which nothing answers, which a CTest fixture maps to a pseudo-terminal of its
// own: the main window connects to it to show its clocks group.
QString idleWindowsPort() {
    return qEnvironmentVariable("CZAS_IDLE_PORT");
}
#endif

// Every window of the console, as the operator sees it, with the longest texts it shows.
class AllWindows {
public:
    AllWindows() {
        control<QTimer>(disconnected, "Timer")->stop();
        control<QTimer>(connected, "Timer")->stop();
        control<QPushButton>(connected, "Button_polacz")->click();
        connectedLook = connectionLook(connected); // before the maintenance windows hold polling off
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            connected.clockPanel(clock)->showStatus(widestStatus(clock));
            connected.state().LinkQuality[clock] = 100;
            connected.clockPanel(clock)->showLinkQuality();
        }
        portList = disconnected.portListWindow();
        portList->showPorts(disconnected.state().PortNames, disconnected.state().DeviceNames);
        help = new TFPomoc(&disconnected);
        firmware = connected.firmwareWindow();
        control<QProgressBar>(*firmware, "BarBoot")->setValue(100);
        // A firmware file deep in folders with long names: its label shows as much as fits.
        const QString folder =
            home.path() + QStringLiteral("/Oprogramowanie zegarów/wersja 2.8 z dnia 2024-05-01");
        QDir().mkpath(folder);
        prompts.nextFile =
            writeFile(folder + QStringLiteral("/zegar-v2.8-hala-główna.zfr"), firmwareFile(testImage(100)));
        firmware->Button1Click();
        address = connected.addressWindow();
    }

    // Each window by a name of its own: the main window twice, disconnected and connected.
    static QStringList names() {
        return {QStringLiteral("TForm1 disconnected"), QStringLiteral("TForm1 connected"),
                QStringLiteral("TFormJakieCOM"),       QStringLiteral("TFPomoc"),
                QStringLiteral("TFUstawienia"),        QStringLiteral("TFAdresy")};
    }

    QWidget* window(const QString& name) {
        const QList<QWidget*> windows{&disconnected, &connected,     portList,
                                      help,          firmware.get(), address.get()};
        return windows.value(names().indexOf(name));
    }

    // How the main window meant to be connected showed its connection once START was pressed: it
    // must have connected, so that its clocks group is there to be measured.
    QString connectedLook;

    // The window shown on its own, as the operator would see it.
    QList<Finding> findings(const QString& name) {
        QWidget* shown = window(name);
        shown->show();
        QCoreApplication::processEvents();
        QList<Finding> found = inspect(shown, name);
        shown->hide();
        return found;
    }

private:
    TempHome home;
    RecordingPrompts prompts;
#ifdef Q_OS_WIN
    // The test's line, and a USB adapter, as Windows lists them.
    std::shared_ptr<FakeDeviceTable::Contents> devices = std::make_shared<FakeDeviceTable::Contents>(
        FakeDeviceTable::Contents{true,
                                  {{QStringLiteral("\\Device\\Serial0"), idleWindowsPort()},
                                   {QStringLiteral("\\Device\\VCP0"), QStringLiteral("COM10")}}});
#else
    VirtualPort line{QStringLiteral("testport")};
    // The test's line, and a USB adapter as a PC that has one lists it.
    std::shared_ptr<FakeDeviceTable::Contents> devices =
        std::make_shared<FakeDeviceTable::Contents>(FakeDeviceTable::Contents{
            true,
            {{QStringLiteral("pty"), QStringLiteral("testport")},
             {QStringLiteral("/dev/ttyUSB0 (FT232R USB UART)"), QStringLiteral("ttyUSB0")}}});
#endif
    TForm1 disconnected{std::make_unique<FakeDeviceTable>(devices)};
    TForm1 connected{std::make_unique<FakeDeviceTable>(devices)};
    TFormJakieCOM* portList = nullptr;
    TFPomoc* help = nullptr;
    std::unique_ptr<TFUstawienia> firmware;
    std::unique_ptr<TFAdresy> address;
};

// Run with this option, the test measures every window at the scale it was started with and
// writes what it found instead of testing.
constexpr char ReportOption[] = "--report-findings";
constexpr char RenderedTag[] = "rendered";

// For each window: its findings, one a line (key, a tab, detail), then "rendered", its name and the
// pixel ratio it was drawn at, to show that it was drawn at the scale asked for.
int reportFindings() {
    AllWindows all;
    if (all.connectedLook != QLatin1String("connected"))
        return 1;
    for (const QString& name : AllWindows::names()) {
        for (const Finding& f : all.findings(name))
            std::cout << qPrintable(f.key) << '\t' << qPrintable(f.detail) << '\n';
        const QPixmap picture = all.window(name)->grab();
        std::cout << RenderedTag << '\t' << qPrintable(name) << '\t' << picture.devicePixelRatio() << '\n';
    }
    return 0;
}

// What the windows' design does on purpose, each with why. Everything else found is a fault.
const QHash<QString, QString>& deliberate() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const QString main = QStringLiteral("TForm1 connected: ");
        // Paths inside the window, in the order the findings name them.
        const auto overlap = [&t](const QString& window, const QString& a, const QString& b,
                                  const char* why) {
            t.insert(QStringLiteral("%1%2 overlaps %3").arg(window, a, b), QString::fromUtf8(why));
        };
        const char* sharedEdge = "the design puts the next control on the last pixel of this one";
        for (int clock = 1; clock <= bus::ClockCount; ++clock) {
            const QString panel = QStringLiteral("GroupZegary/Panel%1/").arg(clock + 1);
            const QString n = QString::number(clock);
            t.insert(main + panel + QStringLiteral("Z%1boxActiv cuts \"Aktywny\"").arg(n),
                     QStringLiteral("the active box is sized so that only the box shows; the heading "
                                    "\"Nr n\" beside it says whose it is"));
            t.insert(main + panel + QStringLiteral("Z%1boxDol cuts \"D\"").arg(n),
                     QStringLiteral("the count-down box is sized so that only the box shows; the caption "
                                    "\"Dół\" stands beside it"));
            overlap(main, panel + QStringLiteral("BtnS%1").arg(n), panel + QStringLiteral("BtnZ%1").arg(n),
                    sharedEdge);
            overlap(main, panel + QStringLiteral("BtnS%1").arg(n),
                    panel + QStringLiteral("Z%1jasnosc").arg(n),
                    "the brightness slider's lower end reaches into the \"Stoper\" button; its handle "
                    "stays on top");
        }
        const QString stopwatch = QStringLiteral("GroupZegary/Panel1/");
        for (const char* box : {"Medit", "Sedit"})
            overlap(main, stopwatch + QStringLiteral("Label9"), stopwatch + QLatin1String(box),
                    "the colon stands over the edges of the minutes and seconds boxes");
        const QList<std::pair<const char*, const char*>> neighbours{
            {"Z1_4", "Z1b"},          {"Z1_4", "Z3b"},          {"Z1b", "Z3b"},
            {"Z2b", "Z4b"},           {"Button1", "Button7"},   {"Button7", "Button8"},
            {"Button8", "Button9"},   {"Button10", "Button9"},  {"Button10", "Button12"},
            {"Button12", "Button13"}, {"Button13", "Button16"}, {"Button14", "Button16"},
            {"Button14", "Button15"}};
        for (const auto& [a, b] : neighbours)
            overlap(main, stopwatch + QLatin1String(a), stopwatch + QLatin1String(b), sharedEdge);
        overlap(QStringLiteral("TFormJakieCOM: "), QStringLiteral("DevCom"), QStringLiteral("PortyCom"),
                sharedEdge);
        return t;
    }();
    return table;
}

} // namespace

class TstWindowText : public QObject {
    Q_OBJECT

private slots:
#ifdef Q_OS_WIN
    void initTestCase() {
        QVERIFY2(!idleWindowsPort().isEmpty(), "run by CTest, whose fixture maps the test's COM port");
    }
#endif
    void textsFitAndNothingOverlaps_data();
    void textsFitAndNothingOverlaps();
    void scaledWindowsShowNothingNew_data();
    void scaledWindowsShowNothingNew();
};

void TstWindowText::textsFitAndNothingOverlaps_data() {
    QTest::addColumn<QString>("window");
    for (const QString& name : AllWindows::names())
        QTest::newRow(qPrintable(name)) << name;
}

void TstWindowText::textsFitAndNothingOverlaps() {
    QFETCH(QString, window);
    AllWindows all;
    QCOMPARE(all.connectedLook, QStringLiteral("connected"));
    const QList<Finding> found = all.findings(window);
    int unexpected = 0;
    QSet<QString> seen;
    for (const Finding& f : found) {
        seen.insert(f.key);
        if (!deliberate().contains(f.key)) {
            qWarning().noquote() << f.key << f.detail;
            ++unexpected;
        }
    }
    // The list stays true: what no longer happens leaves it.
    int gone = 0;
    for (auto it = deliberate().cbegin(); it != deliberate().cend(); ++it)
        if (it.key().startsWith(window + QLatin1Char(':')) && !seen.contains(it.key())) {
            qWarning().noquote() << "listed as deliberate, but no longer so:" << it.key();
            ++gone;
        }
    QVERIFY2(unexpected == 0, "texts cut or controls out of place, listed above");
    QVERIFY2(gone == 0, "deliberate exceptions that no longer happen, listed above");
}

void TstWindowText::scaledWindowsShowNothingNew_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("150 %") << QStringLiteral("1.5");
    QTest::newRow("200 %") << QStringLiteral("2");
}

void TstWindowText::scaledWindowsShowNothingNew() {
    QFETCH(QString, scale);
    QSet<QString> atFullSize;
    {
        AllWindows all;
        QCOMPARE(all.connectedLook, QStringLiteral("connected"));
        for (const QString& name : AllWindows::names())
            for (const Finding& f : all.findings(name))
                atFullSize.insert(f.key);
    }

    const ChildRun child = runScaledChild(scale, ReportOption);
    QVERIFY2(child.ended, qPrintable(child.errors));

    QStringList rendered;
    int added = 0;
    for (const QString& line : child.lines) {
        const QStringList fields = line.split(u'\t');
        if (fields[0] == QLatin1String(RenderedTag)) {
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields[2].toDouble(), scale.toDouble());
            rendered << fields[1];
            continue;
        }
        QCOMPARE(fields.size(), 2);
        if (!atFullSize.contains(fields[0])) {
            qWarning().noquote() << fields[0] << fields[1];
            ++added;
        }
    }
    QCOMPARE(rendered, AllWindows::names());
    QVERIFY2(added == 0,
             "at this scale, texts cut or controls out of place that 100 % does not have, listed above");
}

CZAS_TEST_MAIN_WITH_CHILD(TstWindowText, ReportOption, reportFindings)

#include "tst_windowtext.moc"
