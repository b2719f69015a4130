#include "sim/clocksimapp.h"
#include "sim/simoptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("czasomir-clocksim"));

    // A bad option, also one found only when its file is opened (a trace file that is no regular
    // file), ends the simulator with status 2; a port or file the system refuses with status 1.
    try {
        const sim::SimOptions options = sim::parseOptions(QCoreApplication::arguments());
        sim::ClockSimApp simulator(options);
        simulator.start();
        return QCoreApplication::exec();
    } catch (const sim::OptionError& e) {
        std::fprintf(stderr, "czasomir-clocksim: %s\nTry 'czasomir-clocksim --help'.\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "czasomir-clocksim: %s\n", e.what());
        return 1;
    }
}
