#pragma once

#include <QByteArray>
#include <functional>

// Frames a payload and writes it to a bus address, with the per-clock steps for clocks 1..ClockCount
// (the main window's SendToClock). The maintenance windows send only through it.
using SendToClockFunction = std::function<void(quint8 address, const QByteArray& payload)>;
