#pragma once

#include "link/devicetable.h"

#include <QList>
#include <QString>
#include <optional>

// The adapter the console last connected through: the port name it had and what it is
// (SerialDevice::identity, empty when the system told nothing). Kept in the preferences file, so
// that the same adapter is found again when it comes back under another name (another USB
// socket gives it another COM number; a second adapter plugged in before it moves it in the list).
struct RememberedAdapter {
    QString portName;
    QString identity;

    bool operator==(const RememberedAdapter&) const = default;
};

// A USB adapter's identity from its vendor and product id and serial number, written as Windows
// writes a USB device's instance id: "USB\VID_0403&PID_6001\A1B2C3".
QString usbIdentity(quint16 vendorId, quint16 productId, const QString& serialNumber);

// The identity of the device listed under `portName`; empty when none is, or it has none.
QString identityOf(const QList<SerialDevice>& devices, const QString& portName);

// Where the remembered adapter is now, for the reconnect: the one port with its identity, else
// (an identity the system does not tell, or no adapter with it) its port name when that lists a
// device with no other identity. Nothing while it is not there or two ports carry its identity
// and neither has its old name.
std::optional<QString> findAdapter(const RememberedAdapter& adapter, const QList<SerialDevice>& devices);

// At start and at START: the port the remembered adapter has moved to when the port chosen now
// (`chosenPort`, empty for none) is not it. Nothing when the adapter has no identity, when the
// chosen port is it, or when it is not present under exactly one other name.
std::optional<QString> movedAdapter(const RememberedAdapter& adapter, const QList<SerialDevice>& devices,
                                    const QString& chosenPort);
