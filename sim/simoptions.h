#pragma once

#include "sim/bussimulator.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace sim {

struct SimOptions {
    QString name = QStringLiteral("clocksim");
    QString port; // an existing serial port to play the clocks on; empty: a pseudo-terminal of our own
    SimConfig config;
    QString firmwareOut; // folder for completed firmware images; empty: not written
    QString traceJson;   // file for the trace as JSON lines; empty: none
};

// A command line that makes no sense; its message says which option and why.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the simulator's command line (arguments()[0] is the program). Prints the help and exits
// for --help; throws OptionError for anything it cannot use.
SimOptions parseOptions(const QStringList& arguments);

} // namespace sim
