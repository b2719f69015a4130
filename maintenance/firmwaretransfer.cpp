#include "maintenance/firmwaretransfer.h"

#include "bus/frame.h"
#include "bus/line.h"
#include "bus/messages.h"
#include "link/serialport.h"
#include "settings/checkedfile.h"
#include "shell/application.h"
#include "shell/prompts.h"

#include <algorithm>

QByteArray firmwareImage(const FileBuffer& buffer, quint16 firmwareSize) {
    if (firmwareSize <= ContainerOverhead)
        return {};
    const int size = std::min<int>(firmwareSize, static_cast<int>(buffer.bytes.size())) - ContainerOverhead;
    return QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()) + ContainerMagicSize, size);
}

int imageBytesAfterBlock(int index, int imageSize) {
    return std::min((index + 1) * bus::FirmwareBlockSize, imageSize);
}

int firmwareProgress(int imageBytesTaken, int fileSize) {
    return fileSize > 0 ? imageBytesTaken * 100 / fileSize : 0;
}

QString firmwareLineLostMessage(bool enterSent, int blocksAcknowledged, int blocks) {
    const QString lost =
        QStringLiteral("Aktualizacja firmware przerwana: utracono połączenie z portem COM.\n");
    if (!enterSent)
        return lost + QStringLiteral("Do zegara nic nie zostało wysłane.");
    QString got = QStringLiteral("Zegar potwierdził bloki: %1 z %2.").arg(blocksAcknowledged).arg(blocks);
    if (blocksAcknowledged == blocks)
        got += QStringLiteral(" Nie wysłano zakończenia aktualizacji.");
    return lost + got +
           QStringLiteral("\nZegar może czekać w trybie ładowania: połącz się ponownie przyciskiem START "
                          "i uruchom aktualizację od początku.");
}

qint64 FirmwareTransfer::furtherAcknowledgementWaitNs(qint64 firstAnswerNs) {
    constexpr qint64 timeoutNs = qint64(AcknowledgementTimeoutMs) * 1'000'000;
    constexpr qint64 tickNs = qint64(PollPeriodMs) * 1'000'000;
    return std::max(timeoutNs, firstAnswerNs) + tickNs;
}

FirmwareTransfer::FirmwareTransfer(ConsoleState& state, Hooks hooks, QWidget* boxParent)
    : state_(state), hooks_(std::move(hooks)), boxParent_(boxParent) {}

bool FirmwareTransfer::run(int clock, const QByteArray& image) {
    if (image.isEmpty())
        return false;
    const int fileSize = image.size() + ContainerOverhead;
    resendBudget_ = ResendBudget;
    lineLost_ = false;
    enterSent_ = false;
    endSent_ = false;
    blocks_ = bus::firmwareBlockCount(image.size());
    blocksAcknowledged_ = 0;

    if (hooks_.boxes) {
        prompts().beep();
        // The box is modal: events run nested until it is dismissed (ticks send nothing: polling is
        // paused while the firmware window is open). The line may go meanwhile.
        showWarning(QStringLiteral("NIE WYŁĄCZAJ ZEGARA Z ZASILANIA"), boxParent_);
    }
    if (!send(static_cast<quint8>(clock), bus::FirmwareEnter()))
        return endOnLostLine();
    enterSent_ = true;
    // The clock starts its loader meanwhile; nothing is handled during the pause.
    prompts().sleep(LoaderStartPauseMs);
    // Re-enters the event loop: whatever came during the pause is handled now, before the first
    // block is sent, so it cannot pass for that block's acknowledgement (and a lost line is
    // learnt of).
    hooks_.processEvents();

    bool failed = false;
    for (int index = 0; index < blocks_ && !failed; ++index) {
        const QByteArray payload =
            bus::FirmwareBlock(static_cast<quint8>(index), bus::firmwareBlockBytes(image, index));
        // Only a "!" that comes after a block was sent acknowledges it: a stray one from the
        // pause, or a late duplicate for the previous block, would let a block go unloaded.
        state_.LastRxByte = NoLoneByte;
        const qint64 sendingBegan = hooks_.now();
        if (!send(bus::FirmwareBlockAddress, payload))
            return endOnLostLine();
        const Outcome outcome = awaitAcknowledgement(payload, sendingBegan);
        if (outcome == Outcome::LineLost)
            return endOnLostLine();
        failed = outcome == Outcome::GivenUp;
        state_.LastRxByte = NoLoneByte;
        hooks_.showProgress(firmwareProgress(imageBytesAfterBlock(index, image.size()), fileSize));
        // Re-enters the event loop: the gauge is drawn, and what came after the acknowledgement is
        // handled before the next block.
        hooks_.processEvents();
    }

    if (!failed) {
        hooks_.showProgress(100);
        prompts().sleep(BeforeEndPauseMs);
        // Re-enters the event loop: a line lost during the pause is learnt of before FirmwareEnd.
        hooks_.processEvents();
        if (!send(bus::FirmwareEndAddress, bus::FirmwareEnd()))
            return endOnLostLine();
        endSent_ = true;
        // Modal: events run nested until the box is dismissed.
        if (hooks_.boxes)
            showInformation(QStringLiteral("Aktualizacja zakonczona"), boxParent_);
    }
    prompts().sleep(ClosingPauseMs);
    return !failed;
}

// The time-out is tested before the acknowledgement on every pass, so an acknowledgement and a
// time-out handled in the same pass count as a time-out.
FirmwareTransfer::Outcome FirmwareTransfer::awaitAcknowledgement(const QByteArray& blockPayload,
                                                                 qint64 firstSendingBegan) {
    // The clock answers a block only once the whole frame has reached it: at 19200 baud a 69-byte
    // block frame takes about 36 ms. A resend is the same block, so the first sending counts.
    const qint64 earliestAcknowledgement =
        firstSendingBegan + bus::lineTimeNs(bus::frameSize(static_cast<int>(blockPayload.size())));
    int sendings = 1;
    state_.ReplyWaitTicks = ReplyWaitTicks;
    for (;;) {
        // Re-enters the event loop and sleeps until an event comes: the acknowledgement arrives
        // through the receive event (LastRxByte), and the time-out through the tick that counts
        // ReplyWaitTicks down, both run nested here.
        hooks_.waitForEvents();
        if (hooks_.connected && !hooks_.connected())
            return Outcome::LineLost;
        if (state_.ReplyWaitTicks == 0) {
            if (resendBudget_ == 0) {
                giveUp();
                return Outcome::GivenUp;
            }
            --resendBudget_;
            if (!send(bus::FirmwareBlockAddress, blockPayload))
                return Outcome::LineLost;
            ++sendings;
            // Re-enters the event loop: what came meanwhile is handled before the wait restarts.
            hooks_.processEvents();
            state_.ReplyWaitTicks = ReplyWaitTicks;
        }
        if (state_.LastRxByte == bus::FirmwareAck) {
            const qint64 acknowledged = state_.LastRxTime;
            state_.LastRxByte = NoLoneByte;
            // Sooner than the block could have crossed the line: the block before's second "!".
            if (acknowledged < earliestAcknowledgement)
                continue;
            ++blocksAcknowledged_;
            return sendings == 1 ? Outcome::Acknowledged
                                 : takeInFurtherAcknowledgements(sendings, firstSendingBegan, acknowledged);
        }
    }
}

FirmwareTransfer::Outcome
FirmwareTransfer::takeInFurtherAcknowledgements(int sendings, qint64 firstSendingBegan, qint64 firstAck) {
    const qint64 patience = furtherAcknowledgementWaitNs(firstAck - firstSendingBegan);
    qint64 lastAck = firstAck;
    for (int further = sendings - 1; further > 0;) {
        // Re-enters the event loop and sleeps until an event comes, as the wait for the first "!".
        hooks_.waitForEvents();
        if (hooks_.connected && !hooks_.connected())
            return Outcome::LineLost;
        if (state_.LastRxByte == bus::FirmwareAck && state_.LastRxTime > lastAck) {
            lastAck = state_.LastRxTime;
            state_.LastRxByte = NoLoneByte;
            --further;
        } else if (hooks_.now() - lastAck >= patience) {
            break; // the clock took fewer sendings than were sent
        }
    }
    return Outcome::Acknowledged;
}

bool FirmwareTransfer::send(quint8 address, const QByteArray& payload) {
    if (hooks_.connected && !hooks_.connected())
        return false;
    try {
        hooks_.send(address, payload);
    } catch (const LineLostError& loss) {
        // The port found the line gone as it wrote: reported as the port reports a loss, once,
        // which disconnects the console.
        CzasApplication::handleFailure(loss);
        return false;
    }
    return true;
}

bool FirmwareTransfer::endOnLostLine() {
    lineLost_ = true;
    if (hooks_.boxes)
        showError(firmwareLineLostMessage(enterSent_, blocksAcknowledged_, blocks_), boxParent_);
    return false;
}

void FirmwareTransfer::giveUp() {
    if (hooks_.boxes) {
        prompts().beep();
        // The box is modal: events run nested until it is dismissed; those that came after are
        // handled before the transfer ends.
        showError(QStringLiteral("Brak odpowiedzi, aktualizacja nieudana"), boxParent_);
    }
    hooks_.processEvents();
}
