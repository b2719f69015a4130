#include "maintenance/firmwaretransfer.h"

#include "bus/frame.h"
#include "bus/line.h"
#include "bus/messages.h"
#include "settings/checkedfile.h"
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

FirmwareTransfer::FirmwareTransfer(ConsoleState& state, Hooks hooks, QWidget* boxParent)
    : state_(state), hooks_(std::move(hooks)), boxParent_(boxParent) {}

bool FirmwareTransfer::run(int clock, const QByteArray& image) {
    if (image.isEmpty())
        return false;
    const int fileSize = image.size() + ContainerOverhead;

    prompts().beep();
    // The box is modal: events run nested until it is dismissed (ticks send nothing: polling is
    // paused while the firmware window is open).
    showWarning(QStringLiteral("NIE WYŁĄCZAJ ZEGARA Z ZASILANIA"), boxParent_);
    hooks_.send(static_cast<quint8>(clock), bus::FirmwareEnter());
    // The clock starts its loader meanwhile; nothing is handled during the pause.
    prompts().sleep(LoaderStartPauseMs);
    // Re-enters the event loop: whatever came during the pause is handled now, before the first
    // block is sent, so it cannot pass for that block's acknowledgement.
    hooks_.processEvents();

    resendBudget_ = ResendBudget;
    lineLost_ = false;
    bool failed = false;
    const int blocks = bus::firmwareBlockCount(image.size());
    for (int index = 0; index < blocks && !failed; ++index) {
        const QByteArray payload =
            bus::FirmwareBlock(static_cast<quint8>(index), bus::firmwareBlockBytes(image, index));
        // Only a "!" that comes after a block was sent acknowledges it: a stray one from the
        // pause, or a late duplicate for the previous block, would let a block go unloaded.
        state_.LastRxByte = NoLoneByte;
        const qint64 sendingBegan = hooks_.now();
        hooks_.send(bus::FirmwareBlockAddress, payload);
        failed = !awaitAcknowledgement(payload, sendingBegan);
        if (lineLost_)
            return false;
        state_.LastRxByte = NoLoneByte;
        hooks_.showProgress(firmwareProgress(imageBytesAfterBlock(index, image.size()), fileSize));
        // Re-enters the event loop: the gauge is drawn, and what came after the acknowledgement is
        // handled before the next block.
        hooks_.processEvents();
    }

    if (!failed) {
        hooks_.showProgress(100);
        prompts().sleep(BeforeEndPauseMs);
        hooks_.send(bus::FirmwareEndAddress, bus::FirmwareEnd());
        // Modal: events run nested until the box is dismissed.
        showInformation(QStringLiteral("Aktualizacja zakonczona"), boxParent_);
    }
    prompts().sleep(ClosingPauseMs);
    return !failed;
}

// The time-out is tested before the acknowledgement on every pass, so an acknowledgement and a
// time-out handled in the same pass count as a time-out.
bool FirmwareTransfer::awaitAcknowledgement(const QByteArray& blockPayload, qint64 firstSendingBegan) {
    // The clock answers a block only once the whole frame has reached it: at 19200 baud a 69-byte
    // block frame takes about 36 ms. A resend is the same block, so the first sending counts.
    const qint64 earliestAcknowledgement =
        firstSendingBegan + bus::lineTimeNs(bus::frameSize(static_cast<int>(blockPayload.size())));
    state_.ReplyWaitTicks = ReplyWaitTicks;
    for (;;) {
        // Re-enters the event loop and sleeps until an event comes: the acknowledgement arrives
        // through the receive event (LastRxByte), and the time-out through the tick that counts
        // ReplyWaitTicks down, both run nested here.
        hooks_.waitForEvents();
        if (hooks_.connected && !hooks_.connected()) {
            lineLost_ = true;
            return false;
        }
        if (state_.ReplyWaitTicks == 0) {
            if (resendBudget_ == 0) {
                giveUp();
                return false;
            }
            --resendBudget_;
            hooks_.send(bus::FirmwareBlockAddress, blockPayload);
            // Re-enters the event loop: what came meanwhile is handled before the wait restarts.
            hooks_.processEvents();
            state_.ReplyWaitTicks = ReplyWaitTicks;
        }
        if (state_.LastRxByte == bus::FirmwareAck) {
            if (state_.LastRxTime >= earliestAcknowledgement)
                return true;
            // Sooner than the block could have crossed the line: the block before's second "!".
            state_.LastRxByte = NoLoneByte;
        }
    }
}

void FirmwareTransfer::giveUp() {
    prompts().beep();
    // The box is modal: events run nested until it is dismissed; those that came after are
    // handled before the transfer ends.
    showError(QStringLiteral("Brak odpowiedzi, aktualizacja nieudana"), boxParent_);
    hooks_.processEvents();
}
