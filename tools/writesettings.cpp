// Writes the settings file of a console just started with no file of its own (clocks named
// "Zegar 1".."Zegar 4", all active and counting down, full brightness, stopwatch mode, no port,
// no auto-connect), so a console started on that configuration opens straight on its main window.
// Usage: czas_writesettings PATH      (an argument that begins with "-" is refused, not written)
#include "bus/clocks.h"
#include "settings/settingsfile.h"

#include <QString>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    SettingsData settings;
    for (int clock = 1; clock <= bus::ClockCount; ++clock) {
        settings.names[clock - 1] = QStringLiteral("Zegar %1").arg(clock);
        settings.active[clock - 1] = true;
        settings.countDown[clock - 1] = true;
        settings.brightness[clock - 1] = 3;
    }
    try {
        FileBuffer buffer;
        const int size = encodeSettings(settings, buffer);
        writeSettingsFile(QString::fromLocal8Bit(argv[1]), buffer, size);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
