// Random byte strings, cut into random receive events, through the parser that the port's receive
// event feeds, and what it hands on through the status decoder. Whatever arrives on the line, every frame
// handed on is one that really crossed it whole, with a valid checksum and at most 11 payload bytes, and the
// parser never holds more than the bytes of the event that brought the start byte plus one frame's worth.

#include "bus/clocks.h"
#include "bus/frame.h"
#include "bus/frameparser.h"
#include "bus/status.h"
#include "require.h"

#include <QRegularExpression>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The longest a frame may still be waiting for its checksum byte: start, address, length, 11 bytes.
constexpr int LongestUnresolved = 3 + bus::MaxReceivedPayload;

// A frame handed on must have crossed the line whole with a valid checksum: rebuilt from its address
// and payload, checksum included, it stands in the bytes the parser held before this event together
// with the event's own bytes.
void checkHandedOn(const bus::ReceivedFrame& frame, const QByteArray& seen) {
    require(frame.payload.size() <= bus::MaxReceivedPayload);
    const QByteArray whole = bus::buildFrame(frame.address, frame.payload);
    require(seen.contains(whole));

    // The clock panels take what the status decoder makes of it.
    if (const auto status = bus::decodeStatus(frame.address, frame.payload)) {
        require(bus::isClockAddress(status->clock));
        // Each nibble in decimal, so one above 9 takes two characters.
        static const QRegularExpression time(QStringLiteral("^(-[0-9]{1,2}|[0-9]{2,4}):[0-9]{2,4}$"));
        require(time.match(status->timeText).hasMatch());
        require(status->volts100 <= 0xFFFFu * 1489u / 1000u);
        require(status->voltageText.endsWith(QLatin1String(" V")));
    }
}

// After any history, a good status reply sent alone is taken no later than the third time: two
// events of 8 bytes resolve whatever frame was being collected, the next one starts afresh.
void checkStillListening(bus::FrameParser& parser) {
    const QByteArray reply = QByteArray::fromHex("5A010412340326CE");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool afresh = !parser.StartFound() && parser.RxBuffer().isEmpty();
        const auto frame = parser.feed(reply);
        if (afresh) {
            require(frame && frame->address == 0x01 && frame->payload == reply.mid(3, 4));
            return;
        }
    }
    __builtin_trap(); // still collecting after 16 more bytes
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    bus::FrameParser parser;
    int startEventSize = 0; // bytes of the event that brought the start byte being collected

    while (input.remaining_bytes() > 0) {
        // Mostly short events, as a serial port delivers them, now and then a long burst.
        const size_t wanted = input.ConsumeBool() ? input.ConsumeIntegralInRange<size_t>(0, 16)
                                                  : input.ConsumeIntegralInRange<size_t>(0, 600);
        const std::string bytes = input.ConsumeBytesAsString(wanted);
        const QByteArray event(bytes.data(), static_cast<qsizetype>(bytes.size()));

        const bool wasCollecting = parser.StartFound();
        const QByteArray seen = parser.RxBuffer() + event;
        const auto frame = parser.feed(event);

        if (frame) {
            checkHandedOn(*frame, seen);
            require(!parser.StartFound());
        }
        if (!parser.StartFound()) {
            require(parser.RxBuffer().isEmpty());
            continue;
        }
        if (!wasCollecting)
            startEventSize = static_cast<int>(event.size());
        require(parser.RxBuffer().size() <= startEventSize + LongestUnresolved);
        require(parser.StartPos() >= 1 && parser.StartPos() <= parser.RxBuffer().size());
        require(static_cast<quint8>(parser.RxBuffer().at(parser.StartPos() - 1)) == bus::StartByte);
        require(parser.RxBuffer().size() - parser.StartPos() + 1 <= LongestUnresolved);
    }

    checkStillListening(parser);
    return 0;
}
