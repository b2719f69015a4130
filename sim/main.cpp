#include "sim/clocksimapp.h"
#include "sim/simoptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("czasomir-clocksim"));

    sim::SimOptions options;
    try {
        options = sim::parseOptions(QCoreApplication::arguments());
    } catch (const sim::OptionError& e) {
        std::fprintf(stderr, "czasomir-clocksim: %s\nTry 'czasomir-clocksim --help'.\n", e.what());
        return 2;
    }

    try {
        sim::ClockSimApp simulator(options);
        simulator.start();
        return QCoreApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "czasomir-clocksim: %s\n", e.what());
        return 1;
    }
}
