/*
 * Writes framed payloads to the clocks over the serial port and feeds what arrives through the
 * frame parser. Every write except a firmware block first waits for the minimum spacing after the
 * previous frame began, then records its start and tells the observer and each exchange listener.
 * A frame to a clock is counted in its link quality and readdressed for real-time-clock mode
 * first. Each receive event stamps the shared state, then reports its bytes and any accepted
 * frame.
 */
#include "link/clockbus.h"

#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "link/linkquality.h"
#include "link/serialport.h"
#include "link/timing.h"

#include <QThread>
#include <algorithm>

std::optional<qint64> medianReplyNanos(QList<qint64> replyNanos) {
    if (replyNanos.isEmpty())
        return std::nullopt;
    std::sort(replyNanos.begin(), replyNanos.end());
    // For [5, 9, 2, 7], sorted to [2, 5, 7, 9], index (4 - 1) / 2 = 1 gives 5.
    return replyNanos[(replyNanos.size() - 1) / 2];
}

ClockBus::ClockBus(SerialPort& port, ConsoleState& state, Hooks hooks)
    : port_(port), state_(state), hooks_(std::move(hooks)) {}

void ClockBus::SendToClock(quint8 address, const QByteArray& payload) {
    if (!consoleConnected())
        return;
    // A firmware block's pace is set by the clock's acknowledgements, not by the spacing.
    const bool spaced = address != bus::FirmwareBlockAddress;
    port_.setPort(hooks_.selectedPort ? hooks_.selectedPort() : port_.Port());
    if (!port_.Connected())
        port_.Open();

    if (bus::isClockAddress(address)) {
        const int clock = address;
        // Counted before writing, so the clock's wait for a reply to its previous frame is settled
        // first.
        countFrameSent(state_, clock);
        if (hooks_.linkQualityCounted)
            hooks_.linkQualityCounted(clock);
        address = bus::clockAddress(clock, state_.RtcMode[clock] == 1);
    }

    write(bus::buildFrame(address, payload), spaced);
}

void ClockBus::writeFrame(const QByteArray& frame) {
    if (consoleConnected())
        write(frame, true);
}

qint64 ClockBus::nanosUntilFrameAllowed() const {
    if (!lastFrameBegan_)
        return 0;
    constexpr qint64 spacing = qint64(MinFrameSpacingMs) * 1'000'000;
    // If the previous frame began 2 ms short of the spacing ago, this gives 2'000'000.
    return std::max<qint64>(0, *lastFrameBegan_ + spacing - monotonicNanos());
}

void ClockBus::waitForSpacing() const {
    // Rounds up one microsecond so a sub-microsecond remainder still sleeps, and checks again in
    // case the sleep ends early.
    for (qint64 left = nanosUntilFrameAllowed(); left > 0; left = nanosUntilFrameAllowed())
        QThread::usleep(static_cast<unsigned long>(left / 1000 + 1));
}

void ClockBus::write(const QByteArray& frame, bool spaced) {
    // Blocking: nothing else may write meanwhile, and the wait is shorter than a poll period.
    if (spaced)
        waitForSpacing();
    // Cleared so RxPayload() holds only a reply that came after this frame.
    rxPayload_.clear();
    const qint64 began = monotonicNanos();
    lastFrameBegan_ = began;
    port_.WriteStr(frame);
    if (observer_)
        observer_->sent(frame, began);
    // A copy: a listener may remove itself, or add another, while it is told.
    for (ClockExchangeListener* listener : QList(exchanges_))
        listener->frameWritten(bus::frameAddress(frame), began);
}

void ClockBus::addExchangeListener(ClockExchangeListener* listener) {
    if (!exchanges_.contains(listener))
        exchanges_.append(listener);
}

void ClockBus::removeExchangeListener(ClockExchangeListener* listener) {
    exchanges_.removeAll(listener);
}

void ClockBus::setObserver(ClockBusObserver* observer) {
    observer_ = observer;
    parser_.setObserver(observer);
}

void ClockBus::VaCommRxChar(int count) {
    state_.LastRxTime = monotonicNanos();
    // Reset before the read so a multi-byte event leaves no earlier lone byte behind.
    state_.LastRxByte = NoLoneByte;
    const QByteArray received = port_.ReadStr(count);
    if (received.size() == 1)
        state_.LastRxByte = static_cast<quint8>(received.at(0));
    if (observer_)
        observer_->received(received, state_.LastRxTime);
    for (ClockExchangeListener* listener : QList(exchanges_))
        listener->bytesReceived(received, state_.LastRxTime);
    if (const auto frame = parser_.feed(received)) {
        rxPayload_ = frame->payload;
        if (hooks_.ShowClockStatus)
            hooks_.ShowClockStatus(frame->address, rxPayload_);
        for (ClockExchangeListener* listener : QList(exchanges_))
            listener->frameAccepted(frame->address, rxPayload_, state_.LastRxTime);
    }
}
