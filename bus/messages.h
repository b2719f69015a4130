#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>
#include <stdexcept>

// A text that should have been a decimal number was not one (the stopwatch digits).
// The failure handler treats it apart from every other failure: it also disconnects.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every message the console sends to the clocks, as payloads for a frame, and the address
// bytes they travel to.
namespace bus {

enum : quint8 {
    AllClocksAddress = 0x00,     // stopwatch commands for every clock
    FirmwareBlockAddress = 0x65, // the clock that is loading firmware
    FirmwareEndAddress = 0x66,
    BroadcastAddress = 0xFF, // time of day for every clock
};

constexpr quint8 FirmwareAck = 0x21; // "!", sent alone and unframed by a loading clock
constexpr int FirmwareBlockSize = 64;
// A firmware block's payload: its counter and the block's bytes, the longest payload on the bus.
constexpr int FirmwareBlockPayloadSize = 1 + FirmwareBlockSize;

// The first payload byte of a command to a clock. Start and address change share 01: a start is
// the byte alone, an address change carries the new address after it. An opcode's low three bits
// are never all zero, so a one-byte command is never taken for a settings poll (checked below).
// Whatever reads a command switches over these without a default, so a new opcode does not build
// until each reader (isOpcode, the frame descriptions, the simulated clock) knows it.
enum class Opcode : quint8 {
    Start = 0x01,
    AddressChange = 0x01,
    Stop = 0x02,
    Set = 0x03,
    FirmwareEnter = 0x04,
    FirmwareEnd = 'K',
};

// Whether `byte` is one of the opcodes.
constexpr bool isOpcode(quint8 byte) {
    switch (static_cast<Opcode>(byte)) {
    case Opcode::Start: // also Opcode::AddressChange, the same byte
    case Opcode::Stop:
    case Opcode::Set:
    case Opcode::FirmwareEnter:
    case Opcode::FirmwareEnd:
        return true;
    }
    return false;
}

constexpr char opcodeByte(Opcode opcode) {
    return static_cast<char>(opcode);
}

// A clock 1..ClockCount in real-time-clock mode is addressed as n + 16 × n: the high nibble is the only
// way it learns which display to show.
quint8 clockAddress(int clock, bool rtcMode);

struct ClockSettings {
    bool countDown = false;
    int brightness = 0; // 0..3
    bool displayOff = false;
    bool oneShot = false;

    bool operator==(const ClockSettings&) const = default;
};

// The SettingsByte: count down in bit 7, the brightness in bits 6-5, the one-shot request in bit 4,
// display off in bit 3. Its low three bits are always zero, which tells a settings poll from the
// one-byte commands 01, 02 and 04.
enum SettingsBits : quint8 {
    CountDownBit = 0x80,
    OneShotBit = 0x10,
    DisplayOffBit = 0x08,
    UnusedSettingsBits = 0x07,
};
constexpr int BrightnessShift = 5;

quint8 SettingsByte(const ClockSettings& settings);
// Whether a one-byte payload is a settings poll rather than a command.
constexpr bool isSettingsByte(quint8 byte) {
    return (byte & UnusedSettingsBits) == 0;
}
ClockSettings decodeSettingsByte(quint8 byte);

constexpr bool noOpcodeIsASettingsByte() {
    for (int byte = 0; byte <= 0xFF; ++byte)
        if (isOpcode(static_cast<quint8>(byte)) && isSettingsByte(static_cast<quint8>(byte)))
            return false;
    return true;
}
static_assert(noOpcodeIsASettingsByte(), "an opcode with its low three bits zero reads as a settings poll");
QByteArray SettingsPoll(quint8 settingsByte);

// Six ASCII digits hhmmss of the given time of day.
QByteArray TimeBroadcast(const QTime& time);
// The whole broadcast frame, to 0xFF.
QByteArray TimeBroadcastFrame(const QTime& time);

QByteArray StopwatchStart();
QByteArray StopwatchStop();
// Minutes and seconds as two decimal digits each, packed BCD. The characters are converted one
// at a time, minutes first; anything but "0".."9", or a missing character, throws ConversionError.
QByteArray StopwatchSet(const QString& minutes, const QString& seconds);

QByteArray AddressChange(quint8 newAddress);

QByteArray FirmwareEnter();
// Counter and the 64 bytes of the block.
QByteArray FirmwareBlock(quint8 counter, const QByteArray& block);
QByteArray FirmwareEnd();

// Number of 64-byte blocks an image of `imageSize` bytes is sent in: a full last block is
// followed by no block of filler.
int firmwareBlockCount(int imageSize);
// Block `index` of the image, its bytes after the image's last byte filled with 0xFF.
QByteArray firmwareBlockBytes(const QByteArray& image, int index);

} // namespace bus
