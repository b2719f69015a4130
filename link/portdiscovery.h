#pragma once

#include "link/devicetable.h"

#include <QStringList>

// Reads the device table into PortNames and DeviceNames (entry i of each from the same device)
// and replaces `target` with the port names. An unreadable table changes nothing.
void EnumerateSerialPorts(const SerialDeviceTable& table, QStringList& PortNames, QStringList& DeviceNames,
                          QStringList& target);
