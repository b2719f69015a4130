#include "link/clockbus.h"

#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "link/linkquality.h"
#include "link/serialport.h"

ClockBus::ClockBus(SerialPort& port, ConsoleState& state, Hooks hooks)
    : port_(port), state_(state), hooks_(std::move(hooks)) {}

void ClockBus::SendToClock(quint8 address, const QByteArray& payload) {
    port_.setPort(hooks_.selectedPort ? hooks_.selectedPort() : port_.Port());
    if (!port_.Connected())
        port_.Open();

    if (bus::isClockAddress(address)) {
        const int clock = address;
        countFrameSent(state_, clock);
        if (hooks_.linkQualityCounted)
            hooks_.linkQualityCounted(clock);
        address = bus::clockAddress(clock, state_.RtcMode[clock] == 1);
    }

    writeFrame(bus::buildFrame(address, payload));
}

void ClockBus::writeFrame(const QByteArray& frame) {
    rxPayload_.clear();
    const qint64 began = observer_ ? monotonicNanos() : 0;
    port_.WriteStr(frame);
    if (observer_)
        observer_->sent(frame, began);
}

void ClockBus::setObserver(ClockBusObserver* observer) {
    observer_ = observer;
    parser_.setObserver(observer);
}

void ClockBus::VaCommRxChar(int count) {
    state_.LastRxTime = monotonicNanos();
    state_.LastRxByte = NoLoneByte;
    const QByteArray received = port_.ReadStr(count);
    if (received.size() == 1)
        state_.LastRxByte = static_cast<quint8>(received.at(0));
    if (observer_)
        observer_->received(received, state_.LastRxTime);
    if (const auto frame = parser_.feed(received)) {
        rxPayload_ = frame->payload;
        if (hooks_.ShowClockStatus)
            hooks_.ShowClockStatus(frame->address, rxPayload_);
    }
}
