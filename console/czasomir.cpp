#include "console/czasomir.h"

#include "bus/clocks.h"
#include "bus/line.h"
#include "bus/messages.h"
#include "console/clockpanel.h"
#include "console/stopwatchpanel.h"
#include "link/jakiecomy.h"
#include "link/portdiscovery.h"
#include "link/timing.h"
#include "shell/application.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace {
constexpr QSize ConnectionGroupSize{313, 57};
constexpr QRect ClocksGroupPlace{0, 64, 313, 417};

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}
} // namespace

TForm1::TForm1(std::unique_ptr<SerialDeviceTable> devices, QWidget* parent)
    : QMainWindow(parent),
      bus_(ComPort, state_,
           ClockBus::Hooks{
               [this] { return ComCombo->currentIndex() >= 0 ? ComCombo->currentText() : QString(); },
               [this](int clock) { panels_[clock]->showLinkQuality(); },
               [this](quint8 address, const QByteArray& payload) { ShowClockStatus(address, payload); }}),
      devices_(std::move(devices)) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Czasomir v2.7"));
    setFont(uiFont(8));
    move(311, 148);

    client_ = new QWidget(this);
    setCentralWidget(client_);
    buildConnectionGroup(client_);
    buildClocksGroup(client_);
    buildMenu();

    connect(&ComPort, &SerialPort::RxChar, this, &TForm1::VaCommRxChar);
    connect(&ComPort, &SerialPort::lineLost, this, &TForm1::onLineLost);
    Timer.setTimerType(Qt::PreciseTimer);
    Timer.setInterval(PollPeriodMs);
    // Queued, so that a tick runs outside the timer's own event: a timer does not fire again
    // while its event is being handled, and the ticks must go on while a tick's failure report
    // is on screen.
    connect(&Timer, &QTimer::timeout, this, &TForm1::TimerTimer, Qt::QueuedConnection);
    Timer.start();

    // The creation step, in its order. A failure in it (a settings file that cannot be read) is
    // reported by the failure handler just installed and ends the step there; the window is
    // still made, and start-up goes on with what the step had done.
    CzasApplication::setFailureHandler([this](const std::exception& failure) { HandleException(failure); });
    CzasApplication::reportFailures([this] {
        state_.DeviceNames.clear();
        state_.PortNames.clear();
        ComPort.setBaudRate(bus::LineBaud);
        GroupZegary->hide();
        for (int clock = 1; clock <= bus::ClockCount; ++clock)
            ShowClockDetails(clock);
        RefreshPortList();
        LoadSettings();
    });
    fitToContent();
}

TForm1::~TForm1() {
    CzasApplication::setFailureHandler({});
}

void TForm1::buildConnectionGroup(QWidget* client) {
    GroupBox1 = new QGroupBox(client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(QRect(QPoint(0, 0), ConnectionGroupSize));

    Button6 = new QPushButton(QStringLiteral("COM?"), GroupBox1);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->setGeometry(8, 9, 73, 17);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);

    ComCombo = new QComboBox(GroupBox1);
    ComCombo->setObjectName(QStringLiteral("ComCombo"));
    ComCombo->setGeometry(8, 32, 73, 21);
    ComCombo->setEditable(false);
    ComCombo->installEventFilter(this);
    connect(ComCombo, &QComboBox::activated, this, &TForm1::ComComboChange);

    Edit_status = new QLineEdit(GroupBox1);
    Edit_status->setObjectName(QStringLiteral("Edit_status"));
    Edit_status->setGeometry(106, 9, 95, 21);
    Edit_status->setReadOnly(true);
    Edit_status->setFocusPolicy(Qt::NoFocus);

    BoxAuto = new QCheckBox(QStringLiteral("połącz po starcie"), GroupBox1);
    BoxAuto->setObjectName(QStringLiteral("BoxAuto"));
    BoxAuto->setGeometry(104, 34, 105, 17);

    Button_polacz = new QPushButton(QStringLiteral("START"), GroupBox1);
    Button_polacz->setObjectName(QStringLiteral("Button_polacz"));
    Button_polacz->setGeometry(224, 9, 73, 19);
    connect(Button_polacz, &QPushButton::clicked, this, &TForm1::Button_polaczClick);

    Button2 = new QPushButton(QStringLiteral("STOP"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(224, 32, 73, 19);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    setIndicator(false);
}

void TForm1::buildClocksGroup(QWidget* client) {
    GroupZegary = new QGroupBox(client);
    GroupZegary->setObjectName(QStringLiteral("GroupZegary"));
    GroupZegary->setGeometry(ClocksGroupPlace);
    GroupZegary->setAutoFillBackground(true);
    setBackground(GroupZegary, colors::moneyGreen);

    Panel1 = new StopwatchPanel(state_, GroupZegary);
    Panel1->move(8, 16);
    static constexpr QPoint places[] = {{}, {8, 128}, {160, 128}, {8, 272}, {160, 272}};
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        panels_[clock] = new ClockPanel(clock, state_, GroupZegary);
        panels_[clock]->move(places[clock]);
    }
}

void TForm1::buildMenu() {
    Opcje1 = menuBar()->addMenu(QStringLiteral("Opcje"));
    Opcje1->setObjectName(QStringLiteral("Opcje1"));
    Zmianaadresu1 = Opcje1->addAction(QStringLiteral("Zmiana adresu"), this, &TForm1::Zmianaadresu1Click);
    Zmianaadresu1->setObjectName(QStringLiteral("Zmianaadresu1"));
    Aktualizacja1 =
        Opcje1->addAction(QStringLiteral("Aktualizacja firmware"), this, &TForm1::Aktualizacja1Click);
    Aktualizacja1->setObjectName(QStringLiteral("Aktualizacja1"));
    Zapiszustawienia1 =
        Opcje1->addAction(QStringLiteral("Zapisz ustawienia"), this, &TForm1::Zapiszustawienia1Click);
    Zapiszustawienia1->setObjectName(QStringLiteral("Zapiszustawienia1"));
    Opcje1->menuAction()->setEnabled(false);

    Pomoc2 = menuBar()->addAction(QStringLiteral("Pomoc"), this, &TForm1::Pomoc2Click);
    Pomoc2->setObjectName(QStringLiteral("Pomoc2"));
}

TFormJakieCOM* TForm1::portListWindow() {
    if (!portList_)
        portList_ = new TFormJakieCOM(this);
    connect(portList_, &TFormJakieCOM::Button1Click, this, &TForm1::FormJakieCOMButton1Click,
            Qt::UniqueConnection);
    return portList_;
}

void TForm1::setIndicator(bool connected) {
    connected_ = connected;
    Edit_status->setText(connected ? QStringLiteral("POŁĄCZONY") : QStringLiteral("ROZŁĄCZONY"));
    setBackground(Edit_status, connected ? colors::lime : colors::red);
}

// The window's client area is just what is visible: the connection group, and below it the
// clocks group while connected.
void TForm1::fitToContent() {
    const QSize size = GroupZegary->isVisibleTo(this)
                           ? QSize(ClocksGroupPlace.right() + 1, ClocksGroupPlace.bottom() + 1)
                           : ConnectionGroupSize;
    client_->setFixedSize(size);
    setFixedSize(size.width(), size.height() + menuBar()->sizeHint().height());
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (BoxAuto->isChecked())
        Button_polaczClick();
}

void TForm1::closeEvent(QCloseEvent* event) {
    Disconnect();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComCombo && event->type() == QEvent::FocusOut)
        ComComboExit();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Button_polaczClick() {
    if (ComCombo->currentIndex() >= 0) {
        ComPort.setPort(ComCombo->currentText());
        if (!ComPort.Connected())
            ComPort.Open();
    }
    prompts().sleep(100);
    if (ComPort.Connected()) {
        setIndicator(true);
        ComCombo->setEnabled(false);
        GroupZegary->show();
        fitToContent();
        state_.PollingEnabled = 1;
        Opcje1->menuAction()->setEnabled(true);
    } else {
        Disconnect();
    }
}

void TForm1::Button2Click() {
    Disconnect();
}

void TForm1::Disconnect() {
    Opcje1->menuAction()->setEnabled(false);
    state_.PollingEnabled = 0;
    setIndicator(false);
    ComCombo->setEnabled(true);
    GroupZegary->hide();
    fitToContent();
    // About one second in which the window stays responsive and the port stays open, so that a
    // reply on its way is still taken in. Re-enters the event loop at each step: receive events
    // and ticks (which send nothing now that polling is off) run nested in the caller.
    QCoreApplication::processEvents();
    for (int step = 0; step < DisconnectSteps; ++step) {
        prompts().sleep(PollPeriodMs);
        QCoreApplication::processEvents();
    }
    if (ComPort.Connected())
        ComPort.Close();
}

void TForm1::HandleException(const std::exception& failure) {
    Button_polacz->setEnabled(true);
    const QString message = QString::fromStdString(failure.what());
    // A report is a modal box, which re-enters the event loop: ticks go on nested in this handler
    // while it is on screen (and Disconnect lets events run for its second), so the same failure
    // on the next tick (a port that cannot be opened, a bad set command still pending) would come
    // back here; it is not reported again meanwhile.
    if (reportsOnScreen_.contains(message))
        return;
    reportsOnScreen_.append(message);
    const auto onScreen = qScopeGuard([this, message] { reportsOnScreen_.removeOne(message); });

    if (dynamic_cast<const LineLostError*>(&failure)) {
        // The port is gone: stop polling first, so that nothing tries it again meanwhile.
        Disconnect();
        showError(message, this);
        return;
    }
    showError(message, this);
    if (dynamic_cast<const ConversionError*>(&failure)) {
        prompts().beep();
        Disconnect();
        showPlain(QStringLiteral("Port COM niedostępny"), this);
    }
}

void TForm1::onLineLost(const QString& message) {
    HandleException(LineLostError(message.toStdString()));
}

void TForm1::RefreshPortList() {
    Button_polacz->setEnabled(false);
    QStringList items;
    for (int i = 0; i < ComCombo->count(); ++i)
        items << ComCombo->itemText(i);
    EnumerateSerialPorts(*devices_, state_.PortNames, state_.DeviceNames, items);
    {
        const QSignalBlocker quiet(ComCombo);
        ComCombo->clear();
        ComCombo->addItems(items);
        ComCombo->setCurrentIndex(-1);
    }
    if (ComCombo->count() == 0 || ComCombo->itemText(0).isEmpty())
        return;
    {
        const QSignalBlocker quiet(ComCombo);
        ComCombo->setCurrentIndex(0);
    }
    ComPort.setPort(ComCombo->itemText(0));
    Button_polacz->setEnabled(true);
}

void TForm1::ComComboChange() {
    if (ComCombo->currentIndex() < 0)
        return;
    Button_polacz->setEnabled(true);
    ComPort.setPort(ComCombo->currentText());
}

void TForm1::ComComboExit() {
    if (ComCombo->currentIndex() < 0)
        Button_polacz->setEnabled(false);
}

void TForm1::Button6Click() {
    Disconnect();
    portListWindow()->showCentred();
    FormJakieCOMButton1Click();
}

void TForm1::FormJakieCOMButton1Click() {
    portListWindow()->showCentred();
    RefreshPortList();
    portListWindow()->showPorts(state_.PortNames, state_.DeviceNames);
}

void TForm1::SendToClock(quint8 address, const QByteArray& payload) {
    bus_.SendToClock(address, payload);
}

void TForm1::VaCommRxChar(int count) {
    bus_.VaCommRxChar(count);
}

void TForm1::ShowClockDetails(int clock) {
    panels_[clock]->ShowClockDetails();
}

void TForm1::HideClockDetails(int clock) {
    panels_[clock]->HideClockDetails();
}
