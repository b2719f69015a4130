#include "console/clockpanel.h"

#include "link/uistyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace {
template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}
} // namespace

ClockPanel::ClockPanel(int clock, ConsoleState& state, QWidget* parent)
    : QFrame(parent), clock_(clock), state_(state) {
    static const char* headings[] = {"", "Label2", "Label3", "Label5", "Label7"};
    const QString n = QString::number(clock);
    setObjectName(QStringLiteral("Panel%1").arg(clock + 1));
    setFixedSize(145, 137);

    heading = named(new QLabel(QStringLiteral("Nr ") + n, this), QLatin1String(headings[clock]));
    boxActiv = named(new QCheckBox(this), QStringLiteral("Z%1boxActiv").arg(n));
    boxActiv->setChecked(true);
    nameBox = named(new QLineEdit(QStringLiteral("Zegar ") + n, this), QStringLiteral("Z%1name").arg(n));
    czas = named(new QLineEdit(this), QStringLiteral("Z%1czas").arg(n));
    czas->setReadOnly(true);
    jasnosc = named(new QSlider(Qt::Vertical, this), QStringLiteral("Z%1jasnosc").arg(n));
    jasnosc->setRange(0, 3);
    jasnosc->setInvertedAppearance(true);
    jasnosc->setValue(3);
    bar = named(new QProgressBar(this), QStringLiteral("Z%1bar").arg(n));
    bar->setRange(0, 100);
    bar->setValue(0);
    labelD = named(new QLabel(clock == 1 ? QStringLiteral("Dól") : QStringLiteral("Dół"), this),
                   QStringLiteral("LabelD%1").arg(n));
    boxDol = named(new QCheckBox(QStringLiteral("D"), this), QStringLiteral("Z%1boxDol").arg(n));
    boxDol->setChecked(true);
    labelWyl = named(new QLabel(QStringLiteral("Wył"), this), QStringLiteral("L%1").arg(n));
    wBox = named(new QCheckBox(this), clock == 1 ? QStringLiteral("W1box") : QStringLiteral("W%1Box").arg(n));
    labelUzas = named(new QLabel(QStringLiteral("U zas :"), this), QStringLiteral("LabelUzas%1").arg(n));
    uzas = named(new QLabel(QStringLiteral("0,0 V"), this), QStringLiteral("Z%1Uzas").arg(n));
    btnRtc = named(new QPushButton(QStringLiteral("RTC"), this), QStringLiteral("BtnZ%1").arg(n));
    btnStoper = named(new QPushButton(QStringLiteral("Stoper"), this), QStringLiteral("BtnS%1").arg(n));

    connect(boxActiv, &QCheckBox::clicked, this,
            [this](bool on) { on ? ShowClockDetails() : HideClockDetails(); });
    connect(btnRtc, &QPushButton::clicked, this, [this] { setRtcMode(true); });
    connect(btnStoper, &QPushButton::clicked, this, [this] { setRtcMode(false); });
}

PanelSettings ClockPanel::settings() const {
    return {boxActiv->isChecked(), boxDol->isChecked(), wBox->isChecked(), jasnosc->value()};
}

QString ClockPanel::name() const {
    return nameBox->text();
}

void ClockPanel::setName(const QString& name) {
    nameBox->setText(name);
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
    jasnosc->setValue(qBound(0, position, 3));
}

void ClockPanel::setRtcMode(bool rtc) {
    state_.RtcMode[clock_] = rtc ? 1 : 0;
    setTextColor(btnRtc, rtc ? colors::red : colors::silver);
    setTextColor(btnStoper, rtc ? colors::silver : colors::red);
}

void ClockPanel::setTimeTextColor(const QColor& color) {
    setTextColor(czas, color);
}

void ClockPanel::ShowClockDetails() {
    for (QWidget* w :
         {static_cast<QWidget*>(boxDol), static_cast<QWidget*>(czas), static_cast<QWidget*>(labelUzas),
          static_cast<QWidget*>(uzas), static_cast<QWidget*>(bar), static_cast<QWidget*>(jasnosc),
          static_cast<QWidget*>(labelD)})
        w->setVisible(true);
    bar->setValue(0);
    for (QWidget* w : {static_cast<QWidget*>(wBox), static_cast<QWidget*>(labelWyl),
                       static_cast<QWidget*>(btnRtc), static_cast<QWidget*>(btnStoper)})
        w->setVisible(true);
}

void ClockPanel::HideClockDetails() {
    for (QWidget* w :
         {static_cast<QWidget*>(boxDol), static_cast<QWidget*>(czas), static_cast<QWidget*>(labelUzas),
          static_cast<QWidget*>(uzas), static_cast<QWidget*>(bar), static_cast<QWidget*>(jasnosc),
          static_cast<QWidget*>(labelD), static_cast<QWidget*>(wBox), static_cast<QWidget*>(labelWyl),
          static_cast<QWidget*>(btnRtc), static_cast<QWidget*>(btnStoper)})
        w->setVisible(false);
}

void ClockPanel::showStatus(const bus::ClockStatus& status) {
    czas->setText(status.timeText);
    uzas->setText(status.voltageText);
}

int ClockPanel::gauge() const {
    return bar->value();
}

void ClockPanel::setGauge(int value) {
    bar->setValue(qBound(0, value, 100));
}
