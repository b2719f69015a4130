#pragma once

// The clocks on one line: up to ClockCount clocks, at the bus addresses 1..ClockCount. On the
// console, panel n is the clock at address n (its ClockNumber).
namespace bus {

constexpr int ClockCount = 4;

// Whether `n` is a clock's own address, without the real-time-clock nibble.
constexpr bool isClockAddress(int n) {
    return n >= 1 && n <= ClockCount;
}

} // namespace bus
