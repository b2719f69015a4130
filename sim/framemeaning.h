#pragma once

#include <QByteArray>
#include <QString>

// Plain-words meaning of what crosses the bus, for the simulator's trace.
namespace sim {

// A frame from the console: "poll clock 2: count down, brightness 3, display on".
QString describeToClocks(quint8 address, const QByteArray& payload);
// A clock's status reply: "clock 2 replies 04:59, 12,00 V".
QString describeReply(quint8 addressByte, const QByteArray& payload);

} // namespace sim
