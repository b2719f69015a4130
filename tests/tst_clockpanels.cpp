// The clocks group and the four clock panels: their controls, and what the operator's clicks do.
#include "bus/clocks.h"
#include "console/clockpanel.h"
#include "console/czasomir.h"
#include "shell/uistyle.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>

namespace {
// Object names of the controls a panel hides when its clock is made inactive, in each panel's
// naming; only clock 1's display-off box is spelled "W1box".
QStringList detailNames(int clock) {
    const QString n = QString::number(clock);
    return {QStringLiteral("Z%1boxDol").arg(n),
            QStringLiteral("Z%1czas").arg(n),
            QStringLiteral("LabelUzas%1").arg(n),
            QStringLiteral("Z%1Uzas").arg(n),
            QStringLiteral("Z%1bar").arg(n),
            QStringLiteral("Z%1jasnosc").arg(n),
            QStringLiteral("LabelD%1").arg(n),
            clock == 1 ? QStringLiteral("W1box") : QStringLiteral("W%1Box").arg(n),
            QStringLiteral("L%1").arg(n),
            QStringLiteral("BtnZ%1").arg(n),
            QStringLiteral("BtnS%1").arg(n)};
}

// Only the panel's direct children count, and they are compared by objectName, so a hidden control
// without a name would show up as an empty string.
QSet<QString> hiddenControls(const ClockPanel& panel) {
    QSet<QString> hidden;
    for (QWidget* w : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isHidden())
            hidden.insert(w->objectName());
    return hidden;
}

QColor textColor(const QWidget* w, QPalette::ColorRole role) {
    return w->palette().color(role);
}

// Where the slider's handle sits for a position.
int handleTop(QSlider* slider, int position) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = position;
    // Fills upsideDown as QSlider does for a left-to-right layout: a vertical slider is drawn
    // upside down unless its appearance is inverted. This keeps the rectangle matching the slider
    // as it is drawn.
    option.upsideDown = slider->invertedAppearance() == (slider->orientation() == Qt::Horizontal);
    option.tickPosition = slider->tickPosition();
    option.subControls = QStyle::SC_SliderHandle;
    // Only the top edge is used, which is enough to tell which end of the vertical slider a
    // position sits at.
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).top();
}
} // namespace

class TstClockPanels : public QObject {
    Q_OBJECT

private slots:
    void clocksGroupLayout_data();
    void clocksGroupLayout();
    void detailsHideAndShow_data();
    void detailsHideAndShow();
    void fixedControls_data();
    void fixedControls();
    void modeButtons();
    void displayOffColours();
    void doubleClickRequest();
    void nameBoxTypedLimit();

private:
    RecordingPrompts prompts_;
};

void TstClockPanels::clocksGroupLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    // Each row is named after the control's object name. Text and hint default to empty, so a row
    // without them also checks that the control has no text and no tooltip.
    const auto row = [](const char* name, QRect place, const char* text = "", const char* hint = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(text)
                            << QString::fromUtf8(hint);
    };
    // Rectangles are in each control's parent's coordinates, as geometry() and pos() report them.
    row("GroupZegary", {0, 64, 313, 417});
    row("Panel1", {8, 16, 297, 105});
    row("Panel2", {8, 128, 145, 137});
    row("Panel3", {160, 128, 145, 137});
    row("Panel4", {8, 272, 145, 137});
    row("Panel5", {160, 272, 145, 137});
    // Clock 1.
    row("Label2", {9, 9, 29, 16}, "Nr 1");
    row("Z1boxActiv", {41, 9, 16, 17}, "Aktywny");
    row("Z1name", {72, 8, 65, 21}, "Zegar 1");
    row("Z1jasnosc", {100, 32, 39, 65}, "", "Jasność");
    // Clock 1's label reads "Dól" and clock 2's reads "Dół": each row holds the text its panel
    // actually carries.
    row("LabelD1", {8, 98, 16, 13}, "Dól");
    row("Z1boxDol", {33, 97, 14, 17}, "D", "Odliczaj w dół");
    row("BtnZ1", {96, 112, 49, 19}, "RTC", "Zegar czasu rzeczywistego");
    // Clock 2: the places that differ from clock 1.
    row("Z2name", {64, 8, 73, 21}, "Zegar 2");
    row("Z2jasnosc", {100, 32, 33, 65}, "", "Jasność");
    row("LabelD2", {8, 98, 18, 13}, "Dół");
    row("Z2boxDol", {33, 97, 16, 17}, "D", "Odliczaj w dół");
    row("W2Box", {78, 97, 17, 17}, "", "Wyłącz wyświetlacz");
    // Clock 3.
    row("Label5", {9, 9, 29, 16}, "Nr 3");
    row("Z3czas", {8, 32, 89, 48});
    row("Z3bar", {9, 82, 88, 12});
    row("Z3name", {64, 8, 73, 21}, "Zegar 3");
    // Clock 4.
    row("Label7", {9, 9, 29, 16}, "Nr 4");
    row("BtnS4", {96, 94, 49, 19}, "Stoper", "Stoper");
    row("L4", {55, 98, 20, 13}, "Wył");
    row("LabelUzas4", {8, 116, 33, 13}, "U zas :");
    row("Z4Uzas", {55, 116, 25, 13}, "0,0 V");
    row("Z4boxActiv", {41, 9, 16, 17}, "Aktywny");
}

void TstClockPanels::clocksGroupLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QString, hint);

    // Each row gets a fresh home directory and a form with an empty fake device table, so nothing
    // that one row writes is read by another.
    TempHome home;
    TForm1 form(std::make_unique<FakeDeviceTable>(std::make_shared<FakeDeviceTable::Contents>()));
    QWidget* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A label may only grow to the right, to take in its text.
        QCOMPARE(label->pos(), place.topLeft());
        QCOMPARE(label->height(), place.height());
        QVERIFY(label->width() >= place.width());
        QVERIFY(label->width() >= label->sizeHint().width());
        QCOMPARE(label->text(), text);
    } else {
        QCOMPARE(control->geometry(), place);
        // Buttons and line edits also have their text checked; other widgets are checked by
        // geometry and tooltip alone.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            QCOMPARE(edit->text(), text);
    }
    QCOMPARE(control->toolTip(), hint);
}

void TstClockPanels::detailsHideAndShow_data() {
    QTest::addColumn<int>("clock");
    for (int clock = 1; clock <= bus::ClockCount; ++clock)
        QTest::addRow("clock %d", clock) << clock;
}

void TstClockPanels::detailsHideAndShow() {
    QFETCH(int, clock);
    ConsoleState state;
    ClockPanel panel(clock, state, nullptr);
    // Shown first: until then every child counts as hidden, and afterwards isHidden marks only
    // what the panel itself hid.
    panel.show();
    QVERIFY(hiddenControls(panel).isEmpty());
    bus::ClockStatus status;
    status.clock = clock;
    status.timeText = QStringLiteral("12:34");
    status.voltageText = QStringLiteral("12,00 V");
    // A status and a full gauge are put in first, so the test can tell what survives deactivating
    // and reactivating the clock.
    panel.showStatus(status);
    state.LinkQuality[clock] = 100;
    panel.showLinkQuality();

    auto* active = clockControl<QCheckBox>(panel, "Z%1boxActiv", clock);
    // Clicked at (6, 8), inside the box's 16×17 area, so the click lands on the check box itself.
    QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!active->isChecked());
    const QStringList expected = detailNames(clock);
    QCOMPARE(hiddenControls(panel), QSet<QString>(expected.begin(), expected.end()));
    // While the clock is inactive, the gauge keeps its last value of 100.
    QCOMPARE(panel.gauge(), 100);
    // The panel's settings follow the box: active stays false as long as the box is unchecked.
    QVERIFY(!panel.settings().active);

    QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(active->isChecked());
    QVERIFY(hiddenControls(panel).isEmpty());
    // Reactivating sets the gauge back to 0 but keeps the time and voltage texts shown before.
    QCOMPARE(panel.gauge(), 0);
    QCOMPARE(clockControl<QLineEdit>(panel, "Z%1czas", clock)->text(), QStringLiteral("12:34"));
    QCOMPARE(clockControl<QLabel>(panel, "Z%1Uzas", clock)->text(), QStringLiteral("12,00 V"));
}

void TstClockPanels::fixedControls_data() {
    // The same rows, one per clock.
    detailsHideAndShow_data();
}

void TstClockPanels::fixedControls() {
    QFETCH(int, clock);
    ConsoleState state;
    ClockPanel panel(clock, state, nullptr);
    panel.show();

    // Entry 0 is empty so the array can be indexed by clock number from 1 to ClockCount; the
    // static_assert keeps its size in step with ClockCount.
    static const char* headings[] = {"", "Label2", "Label3", "Label5", "Label7"};
    static_assert(std::size(headings) == bus::ClockCount + 1, "a heading name for each clock's panel");
    const QLabel* heading = control<QLabel>(panel, headings[clock]);
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->font().pixelSize(), 13);
    QVERIFY(clockControl<QPushButton>(panel, "BtnZ%1", clock)->font().bold());
    QVERIFY(clockControl<QPushButton>(panel, "BtnS%1", clock)->font().bold());
    auto* czas = clockControl<QLineEdit>(panel, "Z%1czas", clock);
    auto* jasnosc = clockControl<QSlider>(panel, "Z%1jasnosc", clock);

    // The time display: large blue digits, never a place for the operator's typing or tabbing.
    QVERIFY(czas->isReadOnly());
    QCOMPARE(czas->focusPolicy(), Qt::NoFocus);
    QCOMPARE(czas->font().pixelSize(), 35);
    // Calibri as the form sets it, or Carlito, its metric-compatible stand-in, where Calibri is
    // not installed.
    const QString family = czas->font().family();
    QVERIFY2(family == QLatin1String("Calibri") || family == QLatin1String("Carlito"), qPrintable(family));
    QCOMPARE(textColor(czas, QPalette::Text), colors::blue);

    // Four brightness positions, 0 at the top end, starting at 3 (the bottom end).
    QCOMPARE(jasnosc->orientation(), Qt::Vertical);
    QCOMPARE(jasnosc->minimum(), 0);
    QCOMPARE(jasnosc->maximum(), 3);
    QCOMPARE(jasnosc->value(), 3);
    QCOMPARE(jasnosc->tickPosition(), QSlider::TicksBothSides);
    QVERIFY(handleTop(jasnosc, 0) < handleTop(jasnosc, 3));
    QCOMPARE(panel.settings().brightness, 3);
    // A brightness outside 0..3 is ignored, leaving 3.
    panel.setBrightness(9);
    QCOMPARE(panel.settings().brightness, 3);

    // The gauge: green as far as its value, red beyond, with the value and a percent sign.
    state.LinkQuality[clock] = 50;
    panel.showLinkQuality();
    QCOMPARE(clockControl<QProgressBar>(panel, "Z%1bar", clock)->text(), QStringLiteral("50%"));
    const QImage gauge = clockControl<QProgressBar>(panel, "Z%1bar", clock)->grab().toImage();
    // Pixels are sampled 4 pixels in from each end at half height: at 50% the left end must be
    // green and the right end red.
    const int middle = gauge.height() / 2;
    QCOMPARE(QColor(gauge.pixel(4, middle)), colors::green);
    QCOMPARE(QColor(gauge.pixel(gauge.width() - 5, middle)), colors::red);

    const PanelSettings initial = panel.settings();
    QVERIFY(initial.active);
    QVERIFY(initial.countDown);
    QVERIFY(!initial.displayOff);
}

void TstClockPanels::modeButtons() {
    ConsoleState state;
    ClockPanel panel(3, state, nullptr);
    panel.show();
    auto* btnRtc = control<QPushButton>(panel, "BtnZ3");
    auto* btnStoper = control<QPushButton>(panel, "BtnS3");
    const auto marks = [btnRtc, btnStoper] {
        // Each mark is the button's text colour: red marks the mode in force, silver the other.
        return qMakePair(textColor(btnRtc, QPalette::ButtonText), textColor(btnStoper, QPalette::ButtonText));
    };
    const auto rtcMarked = qMakePair(colors::red, colors::silver);
    const auto stopwatchMarked = qMakePair(colors::silver, colors::red);

    // At start the red button marks the stopwatch, the mode in force.
    QCOMPARE(state.RtcMode[3], quint8(0));
    QCOMPARE(marks(), stopwatchMarked);

    QTest::mouseClick(btnRtc, Qt::LeftButton);
    QCOMPARE(state.RtcMode[3], quint8(1));
    QCOMPARE(marks(), rtcMarked);
    // A second RTC click keeps rtc mode and the marks, rather than toggling back.
    QTest::mouseClick(btnRtc, Qt::LeftButton);
    QCOMPARE(state.RtcMode[3], quint8(1));
    QCOMPARE(marks(), rtcMarked);

    QTest::mouseClick(btnStoper, Qt::LeftButton);
    QCOMPARE(state.RtcMode[3], quint8(0));
    QCOMPARE(marks(), stopwatchMarked);
    // The whole array is back to zeros, so only clock 3's entry was ever changed.
    QCOMPARE(state.RtcMode, (PerClock<quint8>{}));
}

void TstClockPanels::displayOffColours() {
    ConsoleState state;
    ClockPanel panel(2, state, nullptr);
    panel.show();
    const QLineEdit* czas = control<QLineEdit>(panel, "Z2czas");
    auto* displayOff = control<QCheckBox>(panel, "W2Box");
    const auto timeColour = [czas] { return textColor(czas, QPalette::Text); };

    // As the settings file leaves it: display off, time in white.
    panel.setDisplayOff(true);
    // The colour is set directly, as loading settings would, so the test starts from white rather
    // than from a colour the box itself gives.
    panel.setTimeTextColor(colors::white);
    QCOMPARE(timeColour(), colors::white);
    QVERIFY(panel.settings().displayOff);

    QTest::mouseClick(displayOff, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!panel.settings().displayOff);
    // Unchecking turns the time blue; checking again turns it grey, not back to the white it
    // started with.
    QCOMPARE(timeColour(), colors::blue);
    QTest::mouseClick(displayOff, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(panel.settings().displayOff);
    QCOMPARE(timeColour(), colors::grey);
}

void TstClockPanels::doubleClickRequest() {
    ConsoleState state;
    ClockPanel panel(4, state, nullptr);
    panel.show();
    auto* czas = control<QLineEdit>(panel, "Z4czas");
    for (int i = 0; i < 3; ++i)
        QTest::mouseDClick(czas, Qt::LeftButton);
    // Three double clicks still give 1, not 3, so the request is a flag. Index 4 is this panel's
    // clock, and the other entries stay 0.
    QCOMPARE(state.DblClickRequest, (PerClock<quint8>{0, 0, 0, 0, 1}));

    // A pending request outlives the clock's deactivation.
    panel.HideClockDetails();
    QCOMPARE(state.DblClickRequest[4], quint8(1));
    // A single click is no request.
    state.DblClickRequest[4] = 0;
    // The details are shown again, so the time box is visible and can take the click.
    panel.ShowClockDetails();
    QTest::mouseClick(czas, Qt::LeftButton);
    QCOMPARE(state.DblClickRequest[4], quint8(0));
}

void TstClockPanels::nameBoxTypedLimit() {
    ConsoleState state;
    ClockPanel panel(1, state, nullptr);
    panel.show();
    auto* nameBox = control<QLineEdit>(panel, "Z1name");

    nameBox->clear();
    // Typing stops at eight characters: "Sala gimnastyczna" keeps only "Sala gim".
    QTest::keyClicks(nameBox, QStringLiteral("Sala gimnastyczna"));
    QCOMPARE(panel.name(), QStringLiteral("Sala gim"));

    // A longer name from the settings file is shown and kept whole; it can be shortened, not lengthened.
    const QString longName = QStringLiteral("Hala sportowa numer 2");
    panel.setName(longName);
    QCOMPARE(panel.name(), longName);
    // end(false) puts the cursor at the end without selecting, so the keys go after the existing
    // text.
    nameBox->end(false);
    QTest::keyClicks(nameBox, QStringLiteral("X"));
    QCOMPARE(panel.name(), longName);
    QTest::keyClick(nameBox, Qt::Key_Backspace);
    QCOMPARE(panel.name(), longName.chopped(1));
    // The name is still over eight characters after the backspace, so typing is still refused.
    QTest::keyClicks(nameBox, QStringLiteral("2"));
    QCOMPARE(panel.name(), longName.chopped(1));

    // Once short again, typing goes up to the limit.
    panel.setName(QStringLiteral("Kort"));
    nameBox->end(false);
    QTest::keyClicks(nameBox, QStringLiteral(" numer 1"));
    // Four characters plus eight typed are cut to eight: "Kort num".
    QCOMPARE(panel.name(), QStringLiteral("Kort num"));
}

CZAS_TEST_MAIN(TstClockPanels)
#include "tst_clockpanels.moc"
