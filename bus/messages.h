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

// A clock 1..4 in real-time-clock mode is addressed as n + 16 × n: the high nibble is the only
// way it learns which display to show.
quint8 clockAddress(int clock, bool rtcMode);

struct ClockSettings {
    bool countDown = false;
    int brightness = 0; // 0..3
    bool displayOff = false;
    bool oneShot = false;
};

quint8 SettingsByte(const ClockSettings& settings);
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
