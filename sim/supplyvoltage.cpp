/*
 * Searches every 16-bit raw value for the one that bus::scaleVoltage turns nearest to the wanted
 * hundredths of a volt.
 */
#include "sim/supplyvoltage.h"

#include "bus/status.h"

namespace sim {

quint16 rawForVolts(int clock, quint32 volts100) {
    quint16 best = 0;
    quint32 bestDistance = UINT32_MAX;
    for (quint32 raw = 0; raw <= 0xFFFF; ++raw) {
        const quint32 shown = bus::scaleVoltage(clock, static_cast<quint16>(raw));
        const quint32 distance = shown > volts100 ? shown - volts100 : volts100 - shown;
        // Strict less-than keeps the smallest raw among equally near ones.
        if (distance < bestDistance) {
            best = static_cast<quint16>(raw);
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

} // namespace sim
