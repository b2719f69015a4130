#pragma once

#include "bus/line.h"

// The firmware benchmarks' transfer: the largest firmware file (8192 bytes: an image of 8188 bytes
// in 128 blocks), and what the line itself takes for it: 128 frames of 69 bytes and 128 one-byte
// acknowledgements, 10 bits a byte at 19200 baud (4.667 s).
namespace firmwarelimit {

constexpr int ImageSize = 8188;
constexpr int Blocks = 128;
constexpr int FrameBytes = 69;
constexpr double ByteSeconds = double(bus::BitsPerByte) / bus::LineBaud;
constexpr double LineLimit = Blocks * (FrameBytes + 1) * ByteSeconds;

} // namespace firmwarelimit
