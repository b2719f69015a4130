/*
 * Builds the simulator's options from the command line. It declares every option with its default,
 * parses, and converts each value through range-checked helpers into SimOptions and its SimConfig
 * and FaultOptions. Misuse is thrown as OptionError, which main turns into exit status 2. Checks
 * run in a fixed order, so the first bad option met is the one reported. Help prints the built-in
 * behaviour text before the option list and ends the process with status 0. No port or file is
 * opened here.
 */
#include "sim/simoptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <optional>

// Outside any namespace: the built-in resource's initialiser is a global function.
static void initBehaviourResource() {
    Q_INIT_RESOURCE(clocksim);
}

namespace sim {

namespace {
static_assert(bus::ClockCount == 4, "the messages below and docs/clocksim.md speak of four clocks, 1 to 4");

// What the simulator does, told once, in docs/clocksim.md: built in, and printed by --help before
// the options.
QString behaviour() {
    // The resource is registered before its path is opened. If the page is missing, the
    // description is empty but help still lists the options.
    initBehaviourResource();
    QFile page(QStringLiteral(":/czasomir-clocksim/clocksim.md"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(page.readAll());
}

// Text that is empty, as for an option given no value and having no default, is an empty list.
// Otherwise each comma part is trimmed and must be a whole number from low to high: "1, 3" gives
// {1, 3}, repeats are kept, and "1,,3" fails on its empty part.
QList<int> intList(const QString& option, const QString& text, int low, int high) {
    QList<int> values;
    if (text.isEmpty())
        return values;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < low || value > high)
            throw OptionError(QStringLiteral("--%1: '%2' is not a number from %3 to %4")
                                  .arg(option, part)
                                  .arg(low)
                                  .arg(high)
                                  .toStdString());
        values.append(value);
    }
    return values;
}

// Exactly one number is accepted: "5,6" is refused, and so is an empty value, which yields no
// numbers at all.
int intValue(const QCommandLineParser& parser, const QString& option, int low, int high) {
    const QList<int> values = intList(option, parser.value(option), low, high);
    if (values.size() != 1)
        throw OptionError(QStringLiteral("--%1 takes one number").arg(option).toStdString());
    return values.first();
}

// A number with a fraction, from `low` to `high`. "nan" and "inf" are numbers to toDouble, but no
// value any option means: a NaN share would never be drawn and a NaN voltage would be sent as 0.
std::optional<double> fraction(const QString& text, double low, double high) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

double share(const QCommandLineParser& parser, const QString& option) {
    // The bounds are inclusive: both 0 and 1 are valid shares.
    const auto value = fraction(parser.value(option), 0, 1);
    if (!value)
        throw OptionError(QStringLiteral("--%1: '%2' is not a share from 0 to 1")
                              .arg(option, parser.value(option))
                              .toStdString());
    return *value;
}

// Each part is volts from 0 to 900, kept as hundredths rounded to the nearest: "12.0,11.8" gives
// 1200 and 1180, and the clocks left out get DefaultVolts100. An empty value splits into one empty
// part and is refused.
QList<quint32> voltages(const QString& text) {
    QList<quint32> values;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const auto volts = fraction(part, 0, 900);
        if (!volts)
            throw OptionError(
                QStringLiteral("--volts: '%1' is not a voltage from 0 to 900 (use a dot for decimals)")
                    .arg(part)
                    .toStdString());
        values.append(static_cast<quint32>(std::lround(*volts * 100)));
    }
    // Every part is range-checked before the count, so in a list of five the first bad value is
    // reported before the length.
    if (values.size() > bus::ClockCount)
        throw OptionError("--volts: at most four voltages, for clocks 1 to 4");
    while (values.size() < bus::ClockCount)
        values.append(DefaultVolts100);
    return values;
}
} // namespace

SimOptions parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(behaviour());
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("name"), QStringLiteral("Name of the virtual port (default clocksim)."),
         QStringLiteral("name"), QStringLiteral("clocksim")},
        {QStringLiteral("port"),
         QStringLiteral("Play the clocks on this existing serial port (COM7, /dev/ttyUSB1) instead of a "
                        "virtual port of the simulator's own."),
         QStringLiteral("port")},
        {QStringLiteral("clocks"), QStringLiteral("Addresses of the clocks present (default 1,2,3,4)."),
         QStringLiteral("list"), QStringLiteral("1,2,3,4")},
        {QStringLiteral("duplicate"),
         QStringLiteral("Addresses with a second clock at start, besides the one --clocks puts there; its "
                        "supply 0.2 V below the first's. Both answer at once (see \"Two clocks on one "
                        "address\")."),
         QStringLiteral("list")},
        {QStringLiteral("volts"),
         QStringLiteral(
             "Supply voltage of clocks 1, 2, 3, 4 in that order (default 12.0 each; missing ones 12.0). "
             "Each clock sends the raw value the console turns back into that voltage, or the nearest."),
         QStringLiteral("list"), QStringLiteral("12.0")},
        {QStringLiteral("reply-delay-ms"),
         QStringLiteral("Time a clock takes before it starts its reply or acknowledgement (default 5)."),
         QStringLiteral("ms"), QStringLiteral("5")},
        {QStringLiteral("flash-ms"),
         QStringLiteral(
             "Time a loading clock takes to write a block, added before its acknowledgement (default 0)."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("no-pacing"), QStringLiteral("Bytes take no line time (for fast tests).")},
        {QStringLiteral("drop-replies"), QStringLiteral("Share of status replies never sent (0 to 1)."),
         QStringLiteral("share"), QStringLiteral("0")},
        {QStringLiteral("corrupt"), QStringLiteral("Share of status replies sent with a wrong checksum."),
         QStringLiteral("share"), QStringLiteral("0")},
        {QStringLiteral("junk"),
         QStringLiteral("Share of status replies preceded by 1-4 junk bytes without 0x5A."),
         QStringLiteral("share"), QStringLiteral("0")},
        {QStringLiteral("junk-start"),
         QStringLiteral("Share of status replies preceded by 1-4 junk bytes holding a stray 0x5A."),
         QStringLiteral("share"), QStringLiteral("0")},
        {QStringLiteral("silent"),
         QStringLiteral(
             "Clocks (by their address at start) that obey but never send anything, acknowledgements "
             "included."),
         QStringLiteral("list")},
        {QStringLiteral("no-comeback"),
         QStringLiteral("Clocks (by their address at start) that load their firmware but then never send "
                        "anything again, as if the new image did not start."),
         QStringLiteral("list")},
        {QStringLiteral("drop-ack"),
         QStringLiteral(
             "Firmware acknowledgements to drop, by block counter, once per mention: 5,5,9 drops the "
             "first two of block 5 and the first of block 9."),
         QStringLiteral("list")},
        {QStringLiteral("drop-acks-total"),
         QStringLiteral("Drop the first N firmware acknowledgements not already dropped by --drop-ack."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("hangup-after-ms"),
         QStringLiteral(
             "Hang up the line this long after start, as if the adapter were unplugged: the pseudo-"
             "terminal is closed and the port entry removed; the simulator runs on until ended."),
         QStringLiteral("ms")},
        {QStringLiteral("hangup-after-bytes"),
         QStringLiteral("Hang up the line as --hangup-after-ms does, once this many bytes have come from the "
                        "console: a point in the console's traffic rather than in time."),
         QStringLiteral("n")},
        {QStringLiteral("seed"),
         QStringLiteral("Seed for the random faults (default: a random seed, printed at start)."),
         QStringLiteral("n")},
        {QStringLiteral("firmware-out"),
         QStringLiteral(
             "Write each completed firmware image to this folder as clock<N>-<yyyyMMdd-HHmmss-zzz>.bin: "
             "every 64-byte block as received, filler included."),
         QStringLiteral("dir")},
        {QStringLiteral("trace-json"),
         QStringLiteral(
             "Also write the trace to this file as JSON lines: ms, dir (rx, tx, note), hex, text. A regular "
             "file, created or emptied; anything else (a FIFO, a folder, a device) is refused."),
         QStringLiteral("file")},
    });

    // An unknown option or a missing value is reported in the parser's own words.
    if (!parser.parse(arguments))
        throw OptionError(parser.errorText().toStdString());
    // Help is checked only after a successful parse, so "--help --bogus" reports the bogus option
    // instead.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // The simulator takes no positional arguments; the first one is named in the error.
    if (!parser.positionalArguments().isEmpty())
        throw OptionError(QStringLiteral("unexpected argument '%1'")
                              .arg(parser.positionalArguments().first())
                              .toStdString());

    SimOptions options;
    options.name = parser.value(QStringLiteral("name"));
    // The name is checked even when --port is given, since its default always supplies one. Names
    // that are empty, contain a slash or start with a dot are refused.
    if (options.name.isEmpty() || options.name.contains(QLatin1Char('/')) ||
        options.name.startsWith(QLatin1Char('.')))
        throw OptionError(
            QStringLiteral("--name: '%1' is not a usable port name").arg(options.name).toStdString());
    options.port = parser.value(QStringLiteral("port"));
    // Catches an explicitly empty value such as "--port=", which would otherwise fall back to a
    // virtual port.
    if (parser.isSet(QStringLiteral("port")) && options.port.isEmpty())
        throw OptionError("--port: no port named");
    // isSet is false for a default, so only an explicit --name conflicts with --port.
    if (!options.port.isEmpty() && parser.isSet(QStringLiteral("name")))
        throw OptionError("--port and --name exclude each other: a named port is no virtual port");
#ifdef Q_OS_WIN
    // Windows has no pseudo-terminals to make a virtual port of.
    if (options.port.isEmpty())
        throw OptionError("--port: name the COM port to play the clocks on, for example --port COM7");
#endif

    SimConfig& config = options.config;
    // An explicitly empty --clocks gives an empty list, meaning no clocks at all. Repeated
    // addresses are not rejected here.
    config.clocks =
        intList(QStringLiteral("clocks"), parser.value(QStringLiteral("clocks")), 1, bus::ClockCount);
    config.duplicates =
        intList(QStringLiteral("duplicate"), parser.value(QStringLiteral("duplicate")), 1, bus::ClockCount);
    config.volts100 = voltages(parser.value(QStringLiteral("volts")));
    // Both delays are whole milliseconds from 0 to 60000.
    config.replyDelayMs = intValue(parser, QStringLiteral("reply-delay-ms"), 0, 60000);
    config.flashMs = intValue(parser, QStringLiteral("flash-ms"), 0, 60000);
    // Pacing is on unless --no-pacing is given.
    config.paced = !parser.isSet(QStringLiteral("no-pacing"));

    FaultOptions& faults = config.faults;
    faults.dropReplies = share(parser, QStringLiteral("drop-replies"));
    faults.corrupt = share(parser, QStringLiteral("corrupt"));
    faults.junk = share(parser, QStringLiteral("junk"));
    faults.junkWithStart = share(parser, QStringLiteral("junk-start"));
    faults.silent =
        intList(QStringLiteral("silent"), parser.value(QStringLiteral("silent")), 1, bus::ClockCount);
    faults.noComeback = intList(QStringLiteral("no-comeback"), parser.value(QStringLiteral("no-comeback")), 1,
                                bus::ClockCount);
    // Counters 0 to 255 cover every value of the one-byte block counter.
    faults.dropAck = intList(QStringLiteral("drop-ack"), parser.value(QStringLiteral("drop-ack")), 0, 255);
    faults.dropAcksTotal = intValue(parser, QStringLiteral("drop-acks-total"), 0, 1000000);
    // Without the option the hangup stays at -1, never. A time of 0 may be asked for, but a byte
    // count must be at least 1.
    if (parser.isSet(QStringLiteral("hangup-after-ms")))
        faults.hangupAfterMs = intValue(parser, QStringLiteral("hangup-after-ms"), 0, 100000000);
    if (parser.isSet(QStringLiteral("hangup-after-bytes")))
        faults.hangupAfterBytes = intValue(parser, QStringLiteral("hangup-after-bytes"), 1, 1000000000);

    // An explicit seed may be any value toULongLong accepts.
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        config.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
        if (!ok)
            throw OptionError(QStringLiteral("--seed: '%1' is not a whole number")
                                  .arg(parser.value(QStringLiteral("seed")))
                                  .toStdString());
    } else {
        // Without --seed, the seed is a 32-bit value from the global generator.
        config.seed = QRandomGenerator::global()->generate();
    }
    // Both paths are only stored as text; nothing is created or checked in this function.
    options.firmwareOut = parser.value(QStringLiteral("firmware-out"));
    options.traceJson = parser.value(QStringLiteral("trace-json"));
    return options;
}

} // namespace sim
