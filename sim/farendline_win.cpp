#include "sim/farendline.h"

#include "bus/line.h"
#include "link/win32serialline.h"

#include <stdexcept>

namespace sim {

namespace {

// How long a reply may wait for the port to take it. A reply is a few bytes and the port takes
// them at once; one it has not taken by then has a stalled port behind it.
constexpr int WriteBoundMs = 1000;

// A COM port, spoken to as the console speaks to it on Windows (link/win32serialline.h): the line
// set to 19200 baud 8N1 without flow control, each reply handed over as it comes.
class ComPortLine : public FarEndLine {
public:
    explicit ComPortLine(const QString& name) : name_(name) {
        connect(&line_, &Win32SerialLine::bytesArrived, this,
                [this] { emit received(line_.read(line_.bytesAvailable())); });
        connect(&line_, &Win32SerialLine::lineLost, this, [this] { emit lost(line_.errorString()); });
    }

    void open() override {
        if (line_.open(name_, bus::LineBaud).outcome != SerialLine::OpenResult::Opened) {
            const QString why = line_.errorString();
            throw std::runtime_error(
                QStringLiteral("cannot open the port %1: %2").arg(name_, why).toStdString());
        }
    }
    void write(const QByteArray& bytes) override { line_.write(bytes, WriteBoundMs); }
    void close() override { line_.close(); }
    QString description() const override { return Win32SerialLine::devicePath(name_); }

private:
    QString name_;
    Win32SerialLine line_;
};

} // namespace

std::unique_ptr<FarEndLine> makeFarEndLine(const QString& portName, const QString& /*virtualName*/) {
    // Windows has no pseudo-terminals: the options insist on --port there.
    return std::make_unique<ComPortLine>(portName);
}

} // namespace sim
