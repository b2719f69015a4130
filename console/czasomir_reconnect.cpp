// The main window's side of keeping the line: the adapter noted at each connect and found again
// under another name at start and at START, and, with "Łącz ponownie po utracie połączenia" on,
// the wait for a lost port ("CZEKAM NA PORT") and the reconnect.
#include "console/czasomir.h"

#include "console/consolepreferences.h"
#include "console/eventlogwindow.h"
#include "eventlog/eventlog.h"
#include "link/jakiecomy.h"
#include "settings/fileaccess.h"
#include "shell/preferences.h"
#include "shell/windowplace.h"
#include "ui_connectiongroup.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace {
// "12,3 s"
QString secondsText(qint64 ms) {
    return QString::number(ms / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" s");
}
} // namespace

void TForm1::waitForPort(const QString& message) {
    eventLog().add(EventKind::LineLost, message + QStringLiteral(" Czekam na powrót portu."));
    // Nothing goes out until the port is back: the bus writes only for a connected console. The
    // clocks' alerts end as with any lost line; they are judged afresh once polling resumes.
    showAlertChanges(alerts_.clearAll(AlertChange::Disconnected));
    state_.PollingEnabled = 0;
    setIndicator(LineState::WaitingForPort);
    Opcje1->menuAction()->setEnabled(false);
    if (!waitingForPort_) {
        waitingForPort_ = true;
        droppedCommandTold_ = false;
        outage_.start();
    }
    // The port as it was connected; the adapter noted then, by identity where it has one.
    portWatch_->start({ComPort.Port(), adapter_.portName == ComPort.Port() ? adapter_.identity : QString()});
}

void TForm1::portFound(const QString& portName) {
    if (!waitingForPort_)
        return;
    // Back under a name the list does not have yet: listed again first (which chooses its first
    // port, so before the port is opened).
    if (ui->ComCombo->findText(portName) < 0)
        RefreshPortList();
    ComPort.setPort(portName);
    try {
        ComPort.Open();
    } catch (const SerialError&) {
        // Listed but not ready yet (the system still sets it up): the next look tries again.
        return;
    }
    {
        const QSignalBlocker quiet(ui->ComCombo);
        ui->ComCombo->setCurrentIndex(ui->ComCombo->findText(portName));
    }
    const qint64 outage = outage_.elapsed();
    endPortWait();
    dropStaleCommand();
    setIndicator(LineState::Connected);
    Opcje1->menuAction()->setEnabled(true);
    state_.PollingEnabled = 1;
    eventLog().add(
        EventKind::Reconnected,
        QStringLiteral("Połączono ponownie z portem %1 po %2 przerwy.").arg(portName, secondsText(outage)));
    rememberConnectedAdapter();
}

void TForm1::endPortWait() {
    waitingForPort_ = false;
    portWatch_->stop();
}

void TForm1::dropStaleCommand() {
    if (state_.PendingCommand == NoCommand)
        return;
    state_.PendingCommand = NoCommand;
    if (droppedCommandTold_)
        return;
    droppedCommandTold_ = true;
    eventLog().add(EventKind::CommandDropped,
                   QStringLiteral("Polecenie stopera nie zostało wysłane: brak połączenia z portem %1. "
                                  "Po powrocie portu wydaj je ponownie.")
                       .arg(ComPort.Port()));
    // Told without a box, which would hold the operator while the port comes back.
    showBeside(eventLogWindow(), this);
}

void TForm1::rememberConnectedAdapter() {
    const auto devices = devices_->read();
    const RememberedAdapter connected{ComPort.Port(),
                                      devices ? identityOf(*devices, ComPort.Port()) : QString()};
    if (connected == adapter_)
        return;
    adapter_ = connected;
    try {
        Preferences().saveValues(rememberedAdapterValues(adapter_));
    } catch (const FileError& failure) {
        eventLog().add(EventKind::PreferencesSaved, QStringLiteral("Nie zapisano adaptera portu. ") +
                                                        QString::fromStdString(failure.what()));
    }
}

void TForm1::selectMovedAdapter() {
    if (!choiceFromSettings_ || adapter_.identity.isEmpty())
        return;
    const auto devices = devices_->read();
    if (!devices)
        return;
    const QString chosen = ui->ComCombo->currentIndex() >= 0 ? ui->ComCombo->currentText() : QString();
    const std::optional<QString> moved = movedAdapter(adapter_, *devices, chosen);
    if (!moved)
        return;
    if (ui->ComCombo->findText(*moved) < 0)
        RefreshPortList();
    const int index = ui->ComCombo->findText(*moved);
    if (index < 0)
        return;
    {
        const QSignalBlocker quiet(ui->ComCombo);
        ui->ComCombo->setCurrentIndex(index);
    }
    ComPort.setPort(*moved);
    ui->Button_polacz->setEnabled(true);
    const QString text = QStringLiteral("Zapamiętany adapter (%1), wcześniej port %2, jest teraz portem %3; "
                                        "wybrano port %3.")
                             .arg(adapter_.identity, adapter_.portName, *moved);
    eventLog().add(EventKind::AdapterMoved, text);
    portListWindow()->showStatus(text);
}
