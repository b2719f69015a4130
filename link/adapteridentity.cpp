/*
 * Finds a remembered adapter in the current device list, preferring its identity and falling back
 * on its old port name. findAdapter serves the reconnect, and movedAdapter notices that the chosen
 * port is not the remembered adapter. Both rely on linear lookups over the list.
 */
#include "link/adapteridentity.h"

QString usbIdentity(quint16 vendorId, quint16 productId, const QString& serialNumber) {
    // Each id is padded to four hex digits, and the whole result, serial included, is uppercased:
    // vendor 0x403 with serial "a1b2" gives "USB\VID_0403&PID_…\A1B2".
    return QStringLiteral("USB\\VID_%1&PID_%2\\%3")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'))
        .arg(serialNumber)
        .toUpper();
}

// If a port name is listed twice, the first entry wins.
QString identityOf(const QList<SerialDevice>& devices, const QString& portName) {
    for (const SerialDevice& device : devices)
        if (device.portName == portName)
            return device.identity;
    return {};
}

namespace {
// The ports listing a device with `identity`.
QStringList portsWithIdentity(const QList<SerialDevice>& devices, const QString& identity) {
    QStringList ports;
    for (const SerialDevice& device : devices)
        if (device.identity == identity)
            ports << device.portName;
    return ports;
}

bool listed(const QList<SerialDevice>& devices, const QString& portName) {
    for (const SerialDevice& device : devices)
        if (device.portName == portName)
            return true;
    return false;
}
} // namespace

std::optional<QString> findAdapter(const RememberedAdapter& adapter, const QList<SerialDevice>& devices) {
    if (!adapter.identity.isEmpty()) {
        const QStringList ports = portsWithIdentity(devices, adapter.identity);
        // One port with the identity is taken outright; several are settled by the old name, else
        // refused; none falls through to matching by name.
        if (ports.size() == 1)
            return ports.first();
        if (ports.contains(adapter.portName))
            return adapter.portName;
        if (!ports.isEmpty())
            return std::nullopt;
    }
    // By name, unless that name now belongs to another adapter the system can tell apart.
    if (adapter.portName.isEmpty() || !listed(devices, adapter.portName))
        return std::nullopt;
    const QString there = identityOf(devices, adapter.portName);
    // The name is refused only when both identities are known and differ; an empty identity on
    // either side accepts the port.
    if (!there.isEmpty() && !adapter.identity.isEmpty() && there != adapter.identity)
        return std::nullopt;
    return adapter.portName;
}

std::optional<QString> movedAdapter(const RememberedAdapter& adapter, const QList<SerialDevice>& devices,
                                    const QString& chosenPort) {
    if (adapter.identity.isEmpty())
        return std::nullopt;
    // The chosen port already carries the adapter's identity, so it has not moved.
    if (listed(devices, chosenPort) && identityOf(devices, chosenPort) == adapter.identity)
        return std::nullopt;
    const QStringList ports = portsWithIdentity(devices, adapter.identity);
    // Zero ports or several ports with the identity give no single answer.
    if (ports.size() != 1)
        return std::nullopt;
    return ports.first();
}
