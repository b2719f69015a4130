#include "console/czasomir.h"

#include "bus/clocks.h"
#include "bus/line.h"
#include "bus/messages.h"
#include "console/clockcheckwindow.h"
#include "console/clockpanel.h"
#include "console/eventlogwindow.h"
#include "console/preferenceswindow.h"
#include "console/stopwatchpanel.h"
#include "eventlog/eventlog.h"
#include "link/jakiecomy.h"
#include "link/portdiscovery.h"
#include "link/timing.h"
#include "monitor/busmonitorwindow.h"
#include "shell/application.h"
#include "shell/prompts.h"
#include "shell/uistyle.h"
#include "shell/windowplace.h"
#include "ui_connectiongroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace {
constexpr QRect ClocksGroupPlace{0, 64, 313, 417};

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}
} // namespace

TForm1::TForm1(std::unique_ptr<SerialDeviceTable> devices, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::ConnectionGroup>()),
      bus_(ComPort, state_,
           ClockBus::Hooks{
               [this] { return ui->ComCombo->currentIndex() >= 0 ? ui->ComCombo->currentText() : QString(); },
               [this](int clock) {
                   panels_[clock]->showLinkQuality();
                   if (preferences_.alertsOn)
                       showAlertChanges(alerts_.frameSent(clock, state_.RtcMode[clock] == 1));
               },
               [this](quint8 address, const QByteArray& payload) { ShowClockStatus(address, payload); },
               [this] { return connected_; }}),
      devices_(std::move(devices)), portWatch_(std::make_unique<PortWatch>(*devices_)) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Czasomir v2.7"));
    setFont(uiFont(8));
    // The place of the design; kept on the screen as the window is shown and as it grows.
    move(311, 148);

    Timer.setObjectName(QStringLiteral("Timer"));
    client_ = new QWidget(this);
    setCentralWidget(client_);
    buildConnectionGroup(client_);
    buildClocksGroup(client_);
    buildMenu();
    buildKeys();

    connect(&ComPort, &SerialPort::RxChar, this, &TForm1::VaCommRxChar);
    connect(&ComPort, &SerialPort::lineLost, this, &TForm1::onLineLost);
    connect(portWatch_.get(), &PortWatch::found, this, &TForm1::portFound);
    Timer.setTimerType(Qt::PreciseTimer);
    Timer.setInterval(PollPeriodMs);
    // Queued, so that a tick runs outside the timer's own event: a timer does not fire again
    // while its event is being handled, and the ticks must go on while a tick's failure report
    // is on screen.
    connect(&Timer, &QTimer::timeout, this, &TForm1::TimerTimer, Qt::QueuedConnection);
    Timer.start();

    loadPreferences();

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
        selectMovedAdapter();
    });
    fitToContent();
}

TForm1::~TForm1() {
    bus_.setObserver(nullptr);
    CzasApplication::setFailureHandler({});
}

void TForm1::buildConnectionGroup(QWidget* client) {
    GroupBox1 = new QGroupBox(client);
    ui->setupUi(GroupBox1);
    connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    ui->ComCombo->installEventFilter(this);
    connect(ui->ComCombo, &QComboBox::activated, this, &TForm1::ComComboChange);
    connect(ui->Button_polacz, &QPushButton::clicked, this, &TForm1::Button_polaczClick);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    setIndicator(LineState::Disconnected);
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
    static_assert(std::size(places) == bus::ClockCount + 1, "a place for each clock's panel");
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
    checkClocksAction =
        Opcje1->addAction(QStringLiteral("Sprawdź zegary"), this, &TForm1::checkClocksActionTriggered);
    checkClocksAction->setObjectName(QStringLiteral("checkClocksAction"));
    serviceAction = Opcje1->addAction(QStringLiteral("Serwis"), this, &TForm1::serviceActionTriggered);
    serviceAction->setObjectName(QStringLiteral("serviceAction"));
    preferencesAction =
        Opcje1->addAction(QStringLiteral("Preferencje"), this, &TForm1::preferencesActionTriggered);
    preferencesAction->setObjectName(QStringLiteral("preferencesAction"));
    Opcje1->menuAction()->setEnabled(false);

    Pomoc2 = menuBar()->addAction(QStringLiteral("Pomoc"), this, &TForm1::Pomoc2Click);
    Pomoc2->setObjectName(QStringLiteral("Pomoc2"));

    busMonitorAction =
        menuBar()->addAction(QStringLiteral("Podgląd magistrali"), this, &TForm1::busMonitorActionTriggered);
    busMonitorAction->setObjectName(QStringLiteral("busMonitorAction"));

    eventLogAction =
        menuBar()->addAction(QStringLiteral("Zdarzenia"), this, &TForm1::eventLogActionTriggered);
    eventLogAction->setObjectName(QStringLiteral("eventLogAction"));
}

TFormJakieCOM* TForm1::portListWindow() {
    if (!portList_)
        portList_ = new TFormJakieCOM(this);
    connect(portList_, &TFormJakieCOM::Button1Click, this, &TForm1::FormJakieCOMButton1Click,
            Qt::UniqueConnection);
    return portList_;
}

void TForm1::setIndicator(LineState state) {
    connected_ = state == LineState::Connected;
    switch (state) {
    case LineState::Disconnected:
        ui->Edit_status->setText(QStringLiteral("ROZŁĄCZONY"));
        setBackground(ui->Edit_status, colors::red);
        return;
    case LineState::Connected:
        ui->Edit_status->setText(QStringLiteral("POŁĄCZONY"));
        setBackground(ui->Edit_status, colors::lime);
        return;
    case LineState::WaitingForPort:
        ui->Edit_status->setText(QStringLiteral("CZEKAM NA PORT"));
        setBackground(ui->Edit_status, colors::amber);
        return;
    }
}

// The window's client area is just what is visible: the connection group, and below it the
// clocks group while connected.
void TForm1::fitToContent() {
    const QSize size = GroupZegary->isVisibleTo(this)
                           ? QSize(ClocksGroupPlace.right() + 1, ClocksGroupPlace.bottom() + 1)
                           : GroupBox1->size();
    client_->setFixedSize(size);
    setFixedSize(size.width(), size.height() + menuBar()->sizeHint().height());
    // Grown with the clocks group, it may reach past the screen's edge from where it stood.
    if (isVisible())
        keepOnScreen(this);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (ui->BoxAuto->isChecked())
        Button_polaczClick();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (busMonitor_)
        busMonitor_->close();
    if (eventLogWindow_)
        eventLogWindow_->close();
    Disconnect();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->ComCombo && event->type() == QEvent::FocusOut)
        ComComboExit();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Button_polaczClick() {
    // START while waiting for the port: the wait ends, and the console connects afresh to the port
    // chosen, from the disconnected look (where a port that will not open leaves it, with its box).
    if (waitingForPort_) {
        endPortWait();
        showDisconnectedLook();
    }
    selectMovedAdapter();
    if (ui->ComCombo->currentIndex() >= 0) {
        ComPort.setPort(ui->ComCombo->currentText());
        if (!ComPort.Connected())
            ComPort.Open();
    }
    prompts().sleep(ConnectPauseMs);
    if (ComPort.Connected()) {
        setIndicator(LineState::Connected);
        ui->ComCombo->setEnabled(false);
        GroupZegary->show();
        fitToContent();
        state_.PollingEnabled = 1;
        Opcje1->menuAction()->setEnabled(true);
        eventLog().add(EventKind::Connected, QStringLiteral("Połączono z portem %1.").arg(ComPort.Port()));
        rememberConnectedAdapter();
    } else {
        Disconnect();
    }
}

void TForm1::Button2Click() {
    Disconnect();
}

void TForm1::Disconnect() {
    showAlertChanges(alerts_.clearAll(AlertChange::Disconnected));
    const bool waited = waitingForPort_;
    endPortWait();
    if (connected_ || waited)
        eventLog().add(EventKind::Disconnected,
                       QStringLiteral("Rozłączono z portem %1.").arg(ComPort.Port()));
    showDisconnectedLook();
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

void TForm1::showDisconnectedLook() {
    Opcje1->menuAction()->setEnabled(false);
    state_.PollingEnabled = 0;
    setIndicator(LineState::Disconnected);
    ui->ComCombo->setEnabled(true);
    GroupZegary->hide();
    fitToContent();
}

void TForm1::HandleException(const std::exception& failure) {
    ui->Button_polacz->setEnabled(true);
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
        if (preferences_.reconnect && (connected_ || waitingForPort_)) {
            waitForPort(message);
            return;
        }
        eventLog().add(EventKind::LineLost, message);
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
    ui->Button_polacz->setEnabled(false);
    QStringList items;
    for (int i = 0; i < ui->ComCombo->count(); ++i)
        items << ui->ComCombo->itemText(i);
    EnumerateSerialPorts(*devices_, state_.PortNames, state_.DeviceNames, items);
    {
        const QSignalBlocker quiet(ui->ComCombo);
        ui->ComCombo->clear();
        ui->ComCombo->addItems(items);
        ui->ComCombo->setCurrentIndex(-1);
    }
    choiceFromSettings_ = true;
    if (ui->ComCombo->count() == 0 || ui->ComCombo->itemText(0).isEmpty())
        return;
    {
        const QSignalBlocker quiet(ui->ComCombo);
        ui->ComCombo->setCurrentIndex(0);
    }
    ComPort.setPort(ui->ComCombo->itemText(0));
    ui->Button_polacz->setEnabled(true);
}

void TForm1::ComComboChange() {
    if (ui->ComCombo->currentIndex() < 0)
        return;
    choiceFromSettings_ = false;
    ui->Button_polacz->setEnabled(true);
    ComPort.setPort(ui->ComCombo->currentText());
}

void TForm1::ComComboExit() {
    if (ui->ComCombo->currentIndex() < 0)
        ui->Button_polacz->setEnabled(false);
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
