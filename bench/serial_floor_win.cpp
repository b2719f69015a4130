// The floor under the firmware transfer's time on a COM port: the same blocks and "!"s as
// firmware_transfer_bench, with no window, no event loop and no Qt event, only Win32's serial calls
// on one thread that waits on each write and each read. What this takes over the line's limit is
// what the system (under Wine: Wine's serial port and its server) adds to every block's round
// trip; no console can do better on it.
//
// Run by bench/run-firmware-bench-wine.sh against the Linux simulator on a COM port
// (support/simulatedclocks.h), a fresh one for each transfer, with the benchmark's settings
// (--reply-delay-ms 0 --flash-ms 0): FirmwareEnter to clock 1, a pause while its loader starts, the
// blocks each sent once the "!" for the one before has been read, FirmwareEnd. Three transfers for
// each kind of read:
//   - 256 bytes, ended once the line has been quiet for 5 ms (the console's read until it read one
//     byte at a time);
//   - one byte (the console's read): it ends as soon as the "!" has come;
//   - 256 bytes with ReadIntervalTimeout MAXDWORD and no totals, which Wine ends as soon as anything
//     has come (Windows ends such a read at once, with nothing: for comparison only).
#include "bench/firmwarelimit.h"
#include "bus/frame.h"
#include "bus/messages.h"
#include "support/firmwarefile.h"
#include "support/simulatedclocks.h"

#include <QByteArray>
#include <cstdio>
#include <string>
#include <windows.h>

using namespace firmwarelimit;

namespace {

double seconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

struct ReadKind {
    const char* name;
    DWORD intervalMs;
    DWORD size;
};

// A COM port at 19200 baud 8N1, written and read with overlapped calls waited for at once.
class Port {
public:
    Port(const QString& name, const ReadKind& read) : readSize_(read.size) {
        const std::wstring path = (QStringLiteral("\\\\.\\") + name).toStdWString();
        handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!ok() || !GetCommState(handle_, &dcb))
            return;
        dcb.BaudRate = bus::LineBaud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fOutX = dcb.fInX = FALSE;
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = read.intervalMs;
        if (!SetCommState(handle_, &dcb) || !SetCommTimeouts(handle_, &timeouts)) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }
    ~Port() {
        if (ok())
            CloseHandle(handle_);
        CloseHandle(event_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool write(QByteArray bytes) { return io(false, bytes.data(), DWORD(bytes.size())) == bytes.size(); }
    // What one read took in, once it has ended.
    QByteArray read() {
        char buffer[256];
        return QByteArray(buffer, qMax(io(true, buffer, readSize_), 0));
    }

private:
    int io(bool reading, char* bytes, DWORD size) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_;
        const BOOL started = reading ? ReadFile(handle_, bytes, size, nullptr, &overlapped)
                                     : WriteFile(handle_, bytes, size, nullptr, &overlapped);
        DWORD done = 0;
        if ((!started && GetLastError() != ERROR_IO_PENDING) ||
            !GetOverlappedResult(handle_, &overlapped, &done, TRUE))
            return -1;
        return int(done);
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD readSize_;
};

// One transfer: the seconds from the first block's write to the last "!" read; negative when the
// clock did not answer a block with a lone "!".
double transfer(Port& port, const QByteArray& image) {
    // The simulated clock answers nothing to FirmwareEnter and starts its loader at once.
    port.write(bus::buildFrame(1, bus::FirmwareEnter()));
    Sleep(100);
    const double began = seconds();
    for (int index = 0; index < Blocks; ++index) {
        port.write(bus::buildFrame(bus::FirmwareBlockAddress,
                                   bus::FirmwareBlock(quint8(index), bus::firmwareBlockBytes(image, index))));
        if (port.read() != QByteArray(1, char(bus::FirmwareAck)))
            return -1;
    }
    const double took = seconds() - began;
    port.write(bus::buildFrame(bus::FirmwareEndAddress, bus::FirmwareEnd()));
    return took;
}

} // namespace

int main() {
    SimulatedClocks clocks(QString{});
    if (!clocks.available()) {
        std::printf("no simulator: run by bench/run-firmware-bench-wine.sh\n");
        return 1;
    }
    const QByteArray image = testImage(ImageSize);
    const ReadKind reads[] = {{"256 bytes, ended 5 ms after the last", 5, 256},
                              {"one byte", 5, 1},
                              {"256 bytes, ended once anything came (Wine only)", MAXDWORD, 256}};
    std::printf("Win32 serial floor, %d blocks, line limit %.3f s\n", Blocks, LineLimit);
    for (const ReadKind& kind : reads) {
        for (int run = 1; run <= 3; ++run) {
            if (!clocks.start({QStringLiteral("--reply-delay-ms"), QStringLiteral("0"),
                               QStringLiteral("--flash-ms"), QStringLiteral("0")})) {
                std::printf("the simulator did not start\n");
                return 1;
            }
            double took = -1;
            {
                Port port(clocks.portName(), kind);
                if (!port.ok()) {
                    std::printf("cannot open %s\n", qPrintable(clocks.portName()));
                    return 1;
                }
                took = transfer(port, image);
            }
            clocks.end();
            if (took < 0) {
                std::printf("read of %s, run %d: a block was not answered with a lone \"!\"\n", kind.name,
                            run);
                return 1;
            }
            std::printf("read of %s, run %d: %.3f s (ratio %.4f)\n", kind.name, run, took, took / LineLimit);
        }
    }
    return 0;
}
