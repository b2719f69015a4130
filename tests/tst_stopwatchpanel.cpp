// The stopwatch control panel: its controls, the minutes and seconds boxes, and the commands it queues.
#include "bus/messages.h"
#include "console/stopwatchpanel.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The focus moves on to another control of the window.
void leave(QLineEdit* box) {
    // A synthetic FocusOut with a tab reason is delivered straight to the box, so it reacts as if
    // the operator had tabbed away without any other widget having to take the focus. The settling
    // that typedInput and pastedText check (padding to two digits, capping seconds at 59, empty to
    // 00) is expected only after this event.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &out);
}
} // namespace

// Each test function runs against a fresh panel over a freshly reset ConsoleState, built in init
// and destroyed in cleanup, so neither text left in a box nor a pending command carries over from
// one data row to the next.
class TstStopwatchPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void typedInput_data();
    void typedInput();
    void commandSettlesTheBoxBeingEdited();
    void presets_data();
    void presets();
    void startThenStopLeavesStop();
    void target_data();
    void target();
    void pastedText_data();
    void pastedText();
    void backgroundDoubleClickBeeps();

private:
    // Finds a line edit of the panel by its object name, Medit or Sedit in these tests.
    QLineEdit* box(const QString& name) const { return control<QLineEdit>(*panel_, name); }

    // Records the prompts the panel shows; the tests expect either none at all or one beep.
    RecordingPrompts prompts_;
    ConsoleState state_;
    // Held by pointer so that cleanup can destroy the panel before the next init resets state_ and
    // builds a new one over it.
    std::unique_ptr<StopwatchPanel> panel_;
};

void TstStopwatchPanel::init() {
    // The reset state has no pending command; typedInput and backgroundDoubleClickBeeps rely on
    // NoCommand here.
    state_ = ConsoleState{};
    prompts_.shown.clear();
    // The panel has no parent and is shown, so the mouse clicks and double clicks of the tests
    // land on a visible window.
    panel_ = std::make_unique<StopwatchPanel>(state_, nullptr);
    panel_->show();
}

void TstStopwatchPanel::cleanup() {
    // Destroying the panel here, before init reassigns state_, means no panel is ever left holding
    // the state of an earlier test.
    panel_.reset();
}

void TstStopwatchPanel::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");

    // The object name serves both as the row's tag and as the data, and the text is read as UTF-8.
    const auto row = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(text);
    };
    row("Button3", {8, 8, 49, 25}, "START");
    row("Button11", {64, 8, 49, 25}, "ZERUJ");
    row("Button4", {8, 40, 49, 25}, "STOP");
    row("Button5", {64, 40, 49, 25}, "USTAW");
    row("Label1", {124, 8, 20, 13}, "Min.");
    row("Label4", {164, 8, 22, 13}, "Sek.");
    row("Medit", {120, 24, 33, 37}, "00");
    row("Label9", {152, 20, 9, 37}, ":");
    row("Sedit", {160, 24, 33, 37}, "00");
    row("Label6", {200, 8, 85, 13}, "Sterowanie stoper");
    row("Z1_4", {200, 32, 33, 17}, "W");
    row("Z1b", {232, 32, 25, 17}, "1");
    row("Z2b", {264, 32, 25, 17}, "2");
    row("Z3b", {232, 48, 25, 17}, "3");
    row("Z4b", {264, 48, 25, 17}, "4");
    row("Button1", {8, 72, 25, 25}, "1 m");
    row("Button7", {32, 72, 25, 25}, "3 m");
    row("Button8", {56, 72, 25, 25}, "4 m");
    row("Button9", {80, 72, 25, 25}, "6 m");
    row("Button10", {104, 72, 25, 25}, "8 m");
    row("Button12", {128, 72, 33, 25}, "10 m");
    row("Button13", {160, 72, 33, 25}, "15 m");
    row("Button16", {192, 72, 33, 25}, "20 m");
    row("Button14", {224, 72, 33, 25}, "30 m");
    row("Button15", {256, 72, 33, 25}, "60 m");
}

void TstStopwatchPanel::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    // Every expected rectangle must fit in 297 × 105; for example, the last preset, Button15, ends
    // at x 256 + 33 = 289.
    QCOMPARE(panel_->size(), QSize(297, 105));
    QWidget* control = panel_->findChild<QWidget*>(name);
    QVERIFY(control);
    // A label's or radio button's text may render wider than the design under another font, so
    // only its width may grow. Its position and height stay exact, and its right edge must stay
    // inside the panel. Because right() is x + width − 1, Label6 at x 200 may grow to a width of
    // 97 but no further.
    if (qobject_cast<QLabel*>(control) || qobject_cast<QRadioButton*>(control)) {
        // A label or a target button may only grow to the right, to take in its text.
        QCOMPARE(control->pos(), place.topLeft());
        QCOMPARE(control->height(), place.height());
        QVERIFY(control->width() >= place.width());
        QVERIFY(control->geometry().right() < panel_->width());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A label at least as wide as its size hint shows its whole text.
            QVERIFY(label->width() >= label->sizeHint().width());
            QCOMPARE(label->text(), text);
        } else {
            QCOMPARE(qobject_cast<QRadioButton*>(control)->text(), text);
        }
    } else {
        // Push buttons and the two boxes keep the design's exact geometry. The boxes start out
        // holding 00.
        QCOMPARE(control->geometry(), place);
        // Radio buttons are handled in the branch above, so this branch meets only push buttons.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), text);
        else
            QCOMPARE(qobject_cast<QLineEdit*>(control)->text(), text);
    }
}

// whileEditing is the box's text right after the keystrokes, when the filter has already dropped
// every non-digit and anything past the second digit. afterLeaving is the text after focus-out.
// For example, typing a-b 3x keeps only 3, which is padded to 03. Minutes have no cap below 99,
// while seconds of 60 or 99 become 59.
void TstStopwatchPanel::typedInput_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("whileEditing");
    QTest::addColumn<QString>("afterLeaving");

    QTest::newRow("minutes: two digits") << "Medit"
                                         << "42" << 0 << "42"
                                         << "42";
    QTest::newRow("minutes: one digit") << "Medit"
                                        << "7" << 0 << "7"
                                        << "07";
    QTest::newRow("minutes: empty") << "Medit"
                                    << "" << 0 << ""
                                    << "00";
    QTest::newRow("minutes: no upper bound") << "Medit"
                                             << "75" << 0 << "75"
                                             << "75";
    QTest::newRow("minutes: letters, minus, space") << "Medit"
                                                    << "a-b 3x" << 0 << "3"
                                                    << "03";
    QTest::newRow("minutes: backspace") << "Medit"
                                        << "45" << 1 << "4"
                                        << "04";
    QTest::newRow("minutes: at most two") << "Medit"
                                          << "123" << 0 << "12"
                                          << "12";
    QTest::newRow("seconds: one digit") << "Sedit"
                                        << "7" << 0 << "7"
                                        << "07";
    QTest::newRow("seconds: empty") << "Sedit"
                                    << "" << 0 << ""
                                    << "00";
    QTest::newRow("seconds: 59 stays") << "Sedit"
                                       << "59" << 0 << "59"
                                       << "59";
    QTest::newRow("seconds: 60") << "Sedit"
                                 << "60" << 0 << "60"
                                 << "59";
    QTest::newRow("seconds: 99") << "Sedit"
                                 << "99" << 0 << "99"
                                 << "59";
    QTest::newRow("seconds: plus and comma") << "Sedit"
                                             << "+,5" << 0 << "5"
                                             << "05";
    QTest::newRow("seconds: backspace to empty") << "Sedit"
                                                 << "3" << 1 << ""
                                                 << "00";
}

void TstStopwatchPanel::typedInput() {
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, whileEditing);
    QFETCH(QString, afterLeaving);

    QLineEdit* edit = box(boxName);
    // The box starts out holding 00 and keeps at most two characters, so without clearing it first
    // the typed digits would be rejected.
    edit->clear();
    QTest::keyClicks(edit, typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), whileEditing);
    leave(edit);
    QCOMPARE(edit->text(), afterLeaving);
    // Neither typing nor leaving a box queues any command.
    QCOMPARE(state_.PendingCommand, quint8(NoCommand));
}

void TstStopwatchPanel::commandSettlesTheBoxBeingEdited() {
    // The press does not take the focus out of the boxes: the command itself settles them.
    control<QLineEdit>(*panel_, "Medit")->clear();
    QTest::keyClicks(control<QLineEdit>(*panel_, "Medit"), QStringLiteral("5"));
    control<QLineEdit>(*panel_, "Sedit")->clear();
    QTest::keyClicks(control<QLineEdit>(*panel_, "Sedit"), QStringLiteral("75"));
    QTest::mouseClick(control<QPushButton>(*panel_, "Button5"), Qt::LeftButton);

    // The focus never leaves the boxes, yet pressing USTAW settles both of them: 5 becomes 05 and
    // 75 is capped at 59.
    QCOMPARE(state_.PendingCommand, quint8(SetCommand));
    QCOMPARE(panel_->minutesText(), QStringLiteral("05"));
    QCOMPARE(panel_->secondsText(), QStringLiteral("59"));
    // The expected bytes carry each box's two digits in one byte, 05 and then 59, after a leading
    // 03.
    QCOMPARE(bus::StopwatchSet(panel_->minutesText(), panel_->secondsText()), QByteArray::fromHex("030559"));
}

// Each preset sets the minutes box and zeroes the seconds box. ZERUJ is the preset for zero
// minutes.
void TstStopwatchPanel::presets_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("minutes");

    QTest::newRow("ZERUJ") << "Button11"
                           << "00";
    QTest::newRow("1 m") << "Button1"
                         << "01";
    QTest::newRow("3 m") << "Button7"
                         << "03";
    QTest::newRow("4 m") << "Button8"
                         << "04";
    QTest::newRow("6 m") << "Button9"
                         << "06";
    QTest::newRow("8 m") << "Button10"
                         << "08";
    QTest::newRow("10 m") << "Button12"
                          << "10";
    QTest::newRow("15 m") << "Button13"
                          << "15";
    QTest::newRow("20 m") << "Button16"
                          << "20";
    QTest::newRow("30 m") << "Button14"
                          << "30";
    QTest::newRow("60 m") << "Button15"
                          << "60";
}

void TstStopwatchPanel::presets() {
    QFETCH(QString, button);
    QFETCH(QString, minutes);

    // Non-zero text and a pending START are set first, so the test shows that the preset
    // overwrites both boxes and replaces the pending command with SetCommand.
    control<QLineEdit>(*panel_, "Medit")->setText(QStringLiteral("42"));
    control<QLineEdit>(*panel_, "Sedit")->setText(QStringLiteral("17"));
    state_.PendingCommand = StartCommand;
    QTest::mouseClick(panel_->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(panel_->minutesText(), minutes);
    QCOMPARE(panel_->secondsText(), QStringLiteral("00"));
    QCOMPARE(state_.PendingCommand, quint8(SetCommand));
}

// Only one command can be pending at a time, so the later press replaces the earlier one.
void TstStopwatchPanel::startThenStopLeavesStop() {
    QTest::mouseClick(control<QPushButton>(*panel_, "Button3"), Qt::LeftButton);
    QCOMPARE(state_.PendingCommand, quint8(StartCommand));
    QTest::mouseClick(control<QPushButton>(*panel_, "Button4"), Qt::LeftButton);
    QCOMPARE(state_.PendingCommand, quint8(StopCommand));
}

void TstStopwatchPanel::target_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("target");
    QTest::newRow("1") << "Z1b" << 1;
    QTest::newRow("2") << "Z2b" << 2;
    QTest::newRow("3") << "Z3b" << 3;
    QTest::newRow("4") << "Z4b" << 4;
    QTest::newRow("W") << "Z1_4" << 0;
}

void TstStopwatchPanel::target() {
    QFETCH(QString, button);
    QFETCH(int, target);
    // The panel starts with target 0, the W button.
    QCOMPARE(panel_->target(), 0);
    // Z3b is checked first. The W row then proves that choosing W brings the target back to 0, and
    // every other row moves the choice away from a button that is already checked. The point (6,
    // 8) lies inside even the smallest button's 25 × 17 rectangle.
    QTest::mouseClick(control<QRadioButton>(*panel_, "Z3b"), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(panel_->findChild<QRadioButton*>(button), Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(panel_->target(), target);
    int chosen = 0;
    // Exactly one radio button on the whole panel is checked, so the five buttons act as a single
    // exclusive choice.
    for (QRadioButton* r : panel_->findChildren<QRadioButton*>())
        chosen += r->isChecked();
    QCOMPARE(chosen, 1);
}

// Pasted text is treated differently from typed text. Any non-digit empties the result to 00
// instead of being dropped: 1a and " 5" both give 00. A long run of digits is cut to its first two
// (12345 gives 12), and seconds of 75 are still capped at 59.
void TstStopwatchPanel::pastedText_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("afterLeaving");

    QTest::newRow("minutes: one digit") << "Medit"
                                        << "7"
                                        << "07";
    QTest::newRow("minutes: letters") << "Medit"
                                      << "ab"
                                      << "00";
    QTest::newRow("minutes: digit and letter") << "Medit"
                                               << "1a"
                                               << "00";
    QTest::newRow("minutes: minus") << "Medit"
                                    << "-5"
                                    << "00";
    QTest::newRow("minutes: long number") << "Medit"
                                          << "12345"
                                          << "12";
    QTest::newRow("seconds: letters") << "Sedit"
                                      << "xy"
                                      << "00";
    QTest::newRow("seconds: space") << "Sedit"
                                    << " 5"
                                    << "00";
    QTest::newRow("seconds: 75") << "Sedit"
                                 << "75"
                                 << "59";
}

void TstStopwatchPanel::pastedText() {
    QFETCH(QString, boxName);
    QFETCH(QString, pasted);
    QFETCH(QString, afterLeaving);

    QLineEdit* edit = box(boxName);
    edit->clear();
    QApplication::clipboard()->setText(pasted);
    // The clipboard is read back to confirm it really holds the text before the paste.
    QCOMPARE(QApplication::clipboard()->text(), pasted);
    edit->paste();
    leave(edit);
    QCOMPARE(edit->text(), afterLeaving);

    // The set command that follows carries two digits in each box.
    QTest::mouseClick(control<QPushButton>(*panel_, "Button5"), Qt::LeftButton);
    QCOMPARE(state_.PendingCommand, quint8(SetCommand));
    // Whatever was pasted and into whichever box, the set command that follows is 3 bytes long and
    // shows no prompt.
    QCOMPARE(bus::StopwatchSet(panel_->minutesText(), panel_->secondsText()).size(), 3);
    QVERIFY(prompts_.boxes().isEmpty());

    // Ctrl+V types a control character, which the box's filter discards: nothing is pasted.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
}

void TstStopwatchPanel::backgroundDoubleClickBeeps() {
    // At (205, 60) the panel is bare: below Z1_4, which spans y 32 to 48, right of Sedit, which
    // ends before x 193, and above the preset row at y 72.
    QTest::mouseDClick(panel_.get(), Qt::LeftButton, {}, QPoint(205, 60));
    QCOMPARE(prompts_.boxes(), QStringList{QStringLiteral("beep")});

    // The controls on the panel are not its background.
    QTest::mouseDClick(control<QLabel>(*panel_, "Label1"), Qt::LeftButton);
    QTest::mouseDClick(control<QLineEdit>(*panel_, "Medit"), Qt::LeftButton);
    QCOMPARE(prompts_.boxes(), QStringList{QStringLiteral("beep")});
    QCOMPARE(state_.PendingCommand, quint8(NoCommand));
    QCOMPARE(panel_->minutesText(), QStringLiteral("00"));
    QCOMPARE(panel_->secondsText(), QStringLiteral("00"));
}

CZAS_TEST_MAIN(TstStopwatchPanel)
#include "tst_stopwatchpanel.moc"
