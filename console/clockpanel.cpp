/*
 * Builds one clock's panel of fixed-place controls, each given an object name that carries the
 * clock's number, and keeps it in step with the shared ConsoleState. The operator's clicks reach
 * the handlers wired at the end of the constructor. Those handlers, and the setters used when
 * settings are loaded, change the controls and the state's per-clock entries (RtcMode,
 * DblClickRequest). The status, link-quality and alert methods only display what other code has
 * counted. The name box's validator must learn the current text before that text is set, which is
 * why names go through setName.
 */
#include "console/clockpanel.h"

#include "bus/clocks.h"
#include "console/panelstyle.h"
#include "link/linkquality.h"
#include "shell/uistyle.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QValidator>

// A name box takes at most ClockPanel::TypedNameLength typed characters, yet a longer name that
// came from the settings file is shown and kept whole: an edit is refused when it makes the text
// longer than the limit and longer than it was, so a long name can still be shortened.
class NameLengthValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The text now in the box, before anyone edits it.
    void setCurrent(const QString& text) { currentLength_ = text.size(); }

    // An edit is refused only when it is both over the limit and longer than the text was. For
    // example, with a limit of 8 and a loaded 12-character name, growing it to 13 is refused,
    // while shortening it to 11 is accepted and 11 becomes the new length.
    State validate(QString& input, int&) const override {
        if (input.size() > ClockPanel::TypedNameLength && input.size() > currentLength_)
            return Invalid;
        currentLength_ = input.size();
        return Acceptable;
    }

private:
    // This is mutable because validate is const, yet it must record each accepted length.
    mutable qsizetype currentLength_ = 0;
};

namespace {
// Places inside a clock panel (x, y, width, height); clocks 2 to 4 differ in four of them.
struct Layout {
    QRect heading{9, 9, 29, 16};
    QRect boxActiv{41, 9, 16, 17};
    QRect nameBox{72, 8, 65, 21};
    QRect czas{8, 32, 89, 48};
    QRect jasnosc{100, 32, 39, 65};
    QRect bar{9, 82, 88, 12};
    QRect labelD{8, 98, 16, 13};
    QRect boxDol{33, 97, 14, 17};
    QRect labelWyl{55, 98, 20, 13};
    QRect wBox{78, 97, 17, 17};
    QRect btnStoper{96, 94, 49, 19};
    QRect btnRtc{96, 112, 49, 19};
    QRect labelUzas{8, 116, 33, 13};
    QRect uzas{55, 116, 25, 13};
};

// The alert frame's width along each edge of the panel. The controls stand at least 8 pixels in from
// the edges, but for the mode buttons, which reach the right edge and cover the frame there.
constexpr int AlertFrameWidth = 3;

// Clock 1 keeps the defaults. For the others, the name box starts 8 pixels further left and is 8
// wider, so its right end stays at x 137 (72+65 and 64+73).
Layout layoutFor(int clock) {
    Layout layout;
    if (clock != 1) {
        layout.nameBox = {64, 8, 73, 21};
        layout.jasnosc.setWidth(33);
        layout.labelD.setWidth(18);
        layout.boxDol.setWidth(16);
    }
    return layout;
}

// This sets all three text roles, so one call colours a line edit's text, a label's text and a
// button's caption.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Base is the fill behind a line edit's text.
void setBaseColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}
} // namespace

// The clock number must be from 1 to ClockCount, since it indexes the heading names and the
// state's per-clock arrays. Slot 0 of the table is never used. The panel's own object name is one
// higher than the clock, so clock 1 gives Panel2.
ClockPanel::ClockPanel(int clock, ConsoleState& state, QWidget* parent)
    : QFrame(parent), clock_(clock), state_(state) {
    static const char* headings[] = {"", "Label2", "Label3", "Label5", "Label7"};
    static_assert(std::size(headings) == bus::ClockCount + 1, "a heading name for each clock's panel");
    const QString n = QString::number(clock);
    const Layout place = layoutFor(clock);
    setObjectName(QStringLiteral("Panel%1").arg(clock + 1));
    setFixedSize(145, 137);
    setFont(uiFont(8));
    setPanelLook(this);

    heading =
        placed(new QLabel(QStringLiteral("Nr ") + n, this), QLatin1String(headings[clock]), place.heading);
    heading->setFont(bold(uiFontPx(13)));

    // Only the box shows; its caption lies beyond its width.
    boxActiv = placed(new QCheckBox(QStringLiteral("Aktywny"), this), QStringLiteral("Z%1boxActiv").arg(n),
                      place.boxActiv);
    boxActiv->setChecked(true);

    nameBox = placed(new QLineEdit(this), QStringLiteral("Z%1name").arg(n), place.nameBox);
    setBaseColor(nameBox, buttonFace());
    // The validator is parented to the name box, which owns it.
    nameLimit_ = new NameLengthValidator(nameBox);
    nameBox->setValidator(nameLimit_);
    // This goes through setName so the validator knows the starting length.
    setName(QStringLiteral("Zegar ") + n);

    czas = placed(new QLineEdit(this), QStringLiteral("Z%1czas").arg(n), place.czas);
    czas->setReadOnly(true);
    czas->setFocusPolicy(Qt::NoFocus);
    czas->setFont(calibriFontPx(35));
    setBaseColor(czas, buttonFace());
    setTextColor(czas, colors::blue);
    // Double clicks on the read-only time display are caught in eventFilter.
    czas->installEventFilter(this);

    // Position 0 at the top end, 3 at the bottom end.
    jasnosc = placed(new QSlider(Qt::Vertical, this), QStringLiteral("Z%1jasnosc").arg(n), place.jasnosc);
    jasnosc->setRange(0, 3);
    jasnosc->setSingleStep(1);
    jasnosc->setPageStep(1);
    jasnosc->setInvertedAppearance(true);
    // Inverted controls make keys and the wheel move the handle the way it looks, with Down moving
    // toward 3.
    jasnosc->setInvertedControls(true);
    jasnosc->setTickPosition(QSlider::TicksBothSides);
    jasnosc->setTickInterval(1);
    jasnosc->setValue(3);
    jasnosc->setToolTip(QStringLiteral("Jasność"));

    bar = placed(new QProgressBar(this), QStringLiteral("Z%1bar").arg(n), place.bar);
    // The bar runs from 0 to BestLinkQuality, and "%p%" shows its value as a percentage of that
    // range. The stylesheet leaves the unfilled part red under the green chunk.
    bar->setRange(0, BestLinkQuality);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFont(uiFontPx(10));
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: rgb(255, 0, 0); border: 1px solid gray; "
                       "color: black; padding: 0px; }"
                       "QProgressBar::chunk { background-color: rgb(0, 128, 0); }"));

    labelD = placed(new QLabel(clock == 1 ? QStringLiteral("Dól") : QStringLiteral("Dół"), this),
                    QStringLiteral("LabelD%1").arg(n), place.labelD);
    boxDol =
        placed(new QCheckBox(QStringLiteral("D"), this), QStringLiteral("Z%1boxDol").arg(n), place.boxDol);
    boxDol->setChecked(true);
    boxDol->setToolTip(QStringLiteral("Odliczaj w dół"));

    labelWyl = placed(new QLabel(QStringLiteral("Wył"), this), QStringLiteral("L%1").arg(n), place.labelWyl);
    // The object name of clock 1's box is spelled differently from those of the other clocks.
    wBox = placed(new QCheckBox(this), clock == 1 ? QStringLiteral("W1box") : QStringLiteral("W%1Box").arg(n),
                  place.wBox);
    wBox->setToolTip(QStringLiteral("Wyłącz wyświetlacz"));

    labelUzas = placed(new QLabel(QStringLiteral("U zas :"), this), QStringLiteral("LabelUzas%1").arg(n),
                       place.labelUzas);
    uzas = placed(new QLabel(QStringLiteral("0,0 V"), this), QStringLiteral("Z%1Uzas").arg(n), place.uzas);

    btnStoper = placed(new QPushButton(QStringLiteral("Stoper"), this), QStringLiteral("BtnS%1").arg(n),
                       place.btnStoper);
    btnStoper->setFont(bold(font()));
    btnStoper->setToolTip(QStringLiteral("Stoper"));
    btnRtc =
        placed(new QPushButton(QStringLiteral("RTC"), this), QStringLiteral("BtnZ%1").arg(n), place.btnRtc);
    btnRtc->setFont(bold(font()));
    btnRtc->setToolTip(QStringLiteral("Zegar czasu rzeczywistego"));
    // The red button marks the mode in force from the start: the stopwatch until told otherwise.
    markMode();
    // The slider's lower end reaches into the "Stoper" button; its handle stays whole on top.
    jasnosc->raise();
    // This runs after every label exists, so each one is passed to fitted once its text is in
    // place.
    for (QLabel* label : findChildren<QLabel*>())
        fitted(label);

    // clicked fires only on the operator's clicks, not on setChecked, so the setters call the show
    // and hide methods themselves.
    connect(boxActiv, &QCheckBox::clicked, this, &ClockPanel::ZnboxActivClick);
    connect(wBox, &QCheckBox::clicked, this, &ClockPanel::WnboxClick);
    connect(btnRtc, &QPushButton::clicked, this, &ClockPanel::BtnZnClick);
    connect(btnStoper, &QPushButton::clicked, this, &ClockPanel::BtnSnClick);
}

PanelSettings ClockPanel::settings() const {
    return {boxActiv->isChecked(), boxDol->isChecked(), wBox->isChecked(), jasnosc->value()};
}

QString ClockPanel::name() const {
    return nameBox->text();
}

void ClockPanel::setName(const QString& name) {
    nameLimit_->setCurrent(name);
    nameBox->setText(name);
    // The cursor is put at 0 so a long name shows from its start.
    nameBox->setCursorPosition(0);
}

void ClockPanel::setActive(bool active) {
    boxActiv->setChecked(active);
    active ? ShowClockDetails() : HideClockDetails();
}

void ClockPanel::setCountDown(bool countDown) {
    boxDol->setChecked(countDown);
}

void ClockPanel::setDisplayOff(bool displayOff) {
    wBox->setChecked(displayOff);
}

void ClockPanel::setBrightness(int position) {
    // Positions outside the slider's range are clamped, so -1 becomes 0 and 7 becomes 3.
    jasnosc->setValue(qBound(0, position, 3));
}

void ClockPanel::setRtcMode(bool rtc) {
    // The shared state holds the mode as 1 or 0, and markMode reads it from there.
    state_.RtcMode[clock_] = rtc ? 1 : 0;
    markMode();
}

void ClockPanel::markMode() {
    const bool rtc = state_.RtcMode[clock_] == 1;
    setTextColor(btnRtc, rtc ? colors::red : colors::silver);
    setTextColor(btnStoper, rtc ? colors::silver : colors::red);
}

void ClockPanel::setTimeTextColor(const QColor& color) {
    setTextColor(czas, color);
}

QList<QWidget*> ClockPanel::detailControls() const {
    // The first seven controls, boxDol to labelD, are shown before the link quality restarts. The
    // last four are shown after.
    return {boxDol, czas, labelUzas, uzas, bar, jasnosc, labelD, wBox, labelWyl, btnRtc, btnStoper};
}

// The heading, the active box and the name box are not in the list, so they stay visible either
// way. The bar shows the restarted quality before the remaining four appear.
void ClockPanel::ShowClockDetails() {
    const QList<QWidget*> details = detailControls();
    for (QWidget* w : details.first(7))
        w->setVisible(true);
    restartLinkQuality(state_, clock_);
    showLinkQuality();
    for (QWidget* w : details.sliced(7))
        w->setVisible(true);
}

void ClockPanel::HideClockDetails() {
    // Hiding leaves the link quality and the state untouched.
    for (QWidget* w : detailControls())
        w->setVisible(false);
}

void ClockPanel::showStatus(const bus::ClockStatus& status) {
    czas->setText(status.timeText);
    // The time's background turns red while the status says so and returns to the button face
    // otherwise.
    setBaseColor(czas, status.red ? colors::red : buttonFace());
    uzas->setText(status.voltageText);
    QPalette palette = uzas->palette();
    palette.setColor(QPalette::WindowText, status.lowVoltage ? colors::red : windowText());
    uzas->setPalette(palette);
    // This runs again after the text changes, because the voltage text's length varies.
    fitted(uzas);
}

void ClockPanel::showLinkQuality() {
    // The bar takes the count kept in the state for this clock. Until this is called, gauge
    // reports the last value shown.
    bar->setValue(state_.LinkQuality[clock_]);
}

int ClockPanel::gauge() const {
    return bar->value();
}

void ClockPanel::showAlerts(const QStringList& alerts) {
    // An unchanged list returns early, so the tooltip is not reset and the panel is not repainted.
    if (alerts == alerts_)
        return;
    alerts_ = alerts;
    // For the alerts "A" and "B", the tooltip reads "Alarmy:" followed by A and B, each on its own
    // line. An empty list clears the tooltip.
    setToolTip(alerts.isEmpty() ? QString() : QStringLiteral("Alarmy:\n") + alerts.join(QLatin1Char('\n')));
    update();
}

void ClockPanel::paintEvent(QPaintEvent* event) {
    // The frame's own painting comes first, so the bands lie over it. Child controls are painted
    // after their parent, so they stay on top.
    QFrame::paintEvent(event);
    if (alerts_.isEmpty())
        return;
    // Over the bevel and the margin inside it, under the controls.
    QPainter painter(this);
    const QRect edge = rect();
    // These are four 3-pixel bands along the top, bottom, left and right. On the 145×137 panel,
    // the bottom band starts at y 134 and the right band at x 142. The corners are filled twice.
    for (const QRect& band : {QRect(0, 0, edge.width(), AlertFrameWidth),
                              QRect(0, edge.height() - AlertFrameWidth, edge.width(), AlertFrameWidth),
                              QRect(0, 0, AlertFrameWidth, edge.height()),
                              QRect(edge.width() - AlertFrameWidth, 0, AlertFrameWidth, edge.height())})
        painter.fillRect(band, colors::red);
}

void ClockPanel::ZnboxActivClick() {
    // The box is read after the click has toggled it.
    boxActiv->isChecked() ? ShowClockDetails() : HideClockDetails();
}

void ClockPanel::WnboxClick() {
    setTimeTextColor(wBox->isChecked() ? colors::grey : colors::blue);
}

void ClockPanel::BtnZnClick() {
    setRtcMode(true);
}

void ClockPanel::BtnSnClick() {
    setRtcMode(false);
}

void ClockPanel::ZnczasDblClick() {
    // This panel only ever sets the flag to 1.
    state_.DblClickRequest[clock_] = 1;
}

bool ClockPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only double clicks on the time display are acted on. The event still goes on to the base
    // filter and is not consumed.
    if (watched == czas && event->type() == QEvent::MouseButtonDblClick)
        ZnczasDblClick();
    return QFrame::eventFilter(watched, event);
}
