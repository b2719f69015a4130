#pragma once

#include "bus/messages.h"
#include "bus/status.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <optional>
#include <variant>

// What a frame on the clock bus means, as plain values: which way it went, whom it is for and what
// it says, each message with the fields a reader needs. The simulator's trace writes it in English
// (englishText); a bus monitor writes the same values in words of its own.
namespace bus {

enum class Direction {
    ToClocks,  // sent by the console
    FromClock, // a clock's reply
};

// The address byte of a frame to the clocks, as the clocks read it.
struct Addressee {
    enum Kind {
        Clock,        // one clock: `clock`, addressed in the display mode `realTimeClock` asks for
        AllClocks,    // 0x00: stopwatch commands for every clock
        Broadcast,    // 0xFF: the time of day for every clock
        LoaderBlocks, // 0x65: firmware blocks for the clock that is loading firmware
        LoaderEnd,    // 0x66: the end of loading, for the same clock
        Nobody,       // any other byte: no clock takes the frame
    };
    Kind kind = Nobody;
    int clock = 0;              // Clock: 1..ClockCount
    bool realTimeClock = false; // Clock: addressed as n + 16 × n, so it shows its real-time clock

    bool operator==(const Addressee&) const = default;
};

// Whom a frame to the clocks with this address byte is for.
Addressee addresseeOf(quint8 addressByte);

struct FrameMeaning {
    // The messages (layouts in bus/messages.h and bus/status.h). A frame whose payload is none of
    // them for its addressee is Unknown; so is every frame to Nobody and every reply that the
    // console ignores.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    // To one clock: its display settings, decoded from the SettingsByte.
    struct SettingsPoll {
        ClockSettings settings;
        bool operator==(const SettingsPoll&) const = default;
    };
    // To all clocks: six bytes hhmmss. `time` is empty when they are not six digits of a time of day;
    // the clocks then keep the time they have.
    struct TimeBroadcast {
        QByteArray digits;
        std::optional<QTime> time;
        bool operator==(const TimeBroadcast&) const = default;
    };
    // To one clock or to all.
    struct StopwatchStart {
        bool operator==(const StopwatchStart&) const = default;
    };
    struct StopwatchStop {
        bool operator==(const StopwatchStop&) const = default;
    };
    // Minutes and seconds as sent, packed BCD (see bus/bcd.h).
    struct StopwatchSet {
        quint8 minutes = 0;
        quint8 seconds = 0;
        bool operator==(const StopwatchSet&) const = default;
    };
    // To one clock: the address it is to take; a clock takes only 1..ClockCount.
    struct AddressChange {
        quint8 newAddress = 0;
        bool operator==(const AddressChange&) const = default;
    };
    // To one clock: it starts its firmware loader.
    struct FirmwareEnter {
        bool operator==(const FirmwareEnter&) const = default;
    };
    // To the loading clock: the block's counter and its 64 image bytes.
    struct FirmwareBlock {
        quint8 counter = 0;
        QByteArray bytes;
        bool operator==(const FirmwareBlock&) const = default;
    };
    // To the loading clock: the image is complete.
    struct FirmwareEnd {
        bool operator==(const FirmwareEnd&) const = default;
    };
    // From a clock, as the console reads it.
    struct StatusReply {
        ClockStatus status;
        bool operator==(const StatusReply&) const = default;
    };

    using Message =
        std::variant<Unknown, SettingsPoll, TimeBroadcast, StopwatchStart, StopwatchStop, StopwatchSet,
                     AddressChange, FirmwareEnter, FirmwareBlock, FirmwareEnd, StatusReply>;

    Direction direction = Direction::ToClocks;
    quint8 addressByte = 0; // as on the line
    // To the clocks: whom the frame is for. A reply leaves it Nobody: its sender is in its status.
    Addressee addressee;
    QByteArray payload; // as on the line
    Message message;
};

// What the frame with this address byte and payload means, read as the clocks read a frame from
// the console, or as the console reads a clock's reply.
FrameMeaning decodeFrame(Direction direction, quint8 addressByte, const QByteArray& payload);

// The frame in the words of the simulator's trace:
//   "poll clock 2: count down, brightness 3, display on", "all clocks: stopwatch set 04:00",
//   "clock 3 (real-time clock): change address to 1", "firmware block 7", "time broadcast 13:05:09",
//   "frame to address 0x05, nobody's", "clock 2 replies 04:59, 11,42 V", "reply the console ignores".
QString englishText(const FrameMeaning& frame);

} // namespace bus
