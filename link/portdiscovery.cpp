/*
 * Turns one read of a device table into two parallel name lists and a separate list of the port
 * names; all three are replaced together.
 */
#include "link/portdiscovery.h"

void EnumerateSerialPorts(const SerialDeviceTable& table, QStringList& PortNames, QStringList& DeviceNames,
                          QStringList& target) {
    const auto devices = table.read();
    if (!devices)
        return;
    // Cleared only after a successful read, so a failed read keeps the last listing.
    PortNames.clear();
    DeviceNames.clear();
    QStringList listed;
    for (const SerialDevice& device : *devices) {
        DeviceNames.append(device.deviceName);
        PortNames.append(device.portName);
        listed.append(device.portName);
    }
    target = listed;
}
