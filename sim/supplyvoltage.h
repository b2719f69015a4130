#pragma once

#include <QtGlobal>

namespace sim {

// The raw value clock `clock` sends so that the console shows `volts100` hundredths of a volt: the
// smallest raw that scales to exactly that, else the one that scales nearest to it.
quint16 rawForVolts(int clock, quint32 volts100);

} // namespace sim
