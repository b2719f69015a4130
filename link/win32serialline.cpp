#include "link/win32serialline.h"

#include "link/devicetable.h"

#include <QScopeGuard>
#include <QTimer>
#include <QWinEventNotifier>
#include <algorithm>

#include <windows.h>

namespace {

// The read always pending asks for one byte, so it ends as soon as anything has come. A read of more
// ends only once the line has then been quiet for the interval: under Wine that holds a clock's
// lone "!" back by the interval and a millisecond more, on every block of a firmware update
// (bench/serial_floor_win.cpp). What else has come by then is taken with it (takeWaiting), so a
// reply sent in one go still arrives in one piece. The interval still ends a read that gets fewer
// bytes than it asked for.
constexpr DWORD ReadIntervalMs = 5;
constexpr DWORD ReadChunk = 256;
// Taking what is already waiting is over at once; a port that holds it back longer is called off.
constexpr DWORD TakeWaitingMs = 50;
// Should a read ever complete with nothing, the next one starts after this pause instead of at
// once, so a port that keeps answering empty cannot spin a core.
constexpr int EmptyReadPauseMs = 10;

} // namespace

struct Win32SerialLine::Io {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE readEvent = nullptr;
    HANDLE writeEvent = nullptr;
    HANDLE takeEvent = nullptr;
    OVERLAPPED readOverlapped{};
    bool readPending = false;
    char readBuffer[ReadChunk];
    QWinEventNotifier readNotifier;
};

Win32SerialLine::Win32SerialLine(QObject* parent) : QObject(parent), io_(std::make_unique<Io>()) {
    // Manual-reset events, as overlapped I/O wants them; each ReadFile or WriteFile resets its own.
    io_->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_->takeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_->readNotifier.setHandle(io_->readEvent);
    io_->readNotifier.setEnabled(false);
    connect(&io_->readNotifier, &QWinEventNotifier::activated, this, &Win32SerialLine::onReadDone);
}

Win32SerialLine::~Win32SerialLine() {
    close();
    const HANDLE events[] = {io_->readEvent, io_->writeEvent, io_->takeEvent};
    io_.reset(); // the notifier goes before the event it waits on
    for (HANDLE event : events)
        CloseHandle(event);
}

QString Win32SerialLine::devicePath(const QString& portName) {
    if (portName.startsWith(QLatin1String("\\\\.\\")))
        return portName;
    return QStringLiteral("\\\\.\\") + portName;
}

bool Win32SerialLine::isOpen() const {
    return io_->port != INVALID_HANDLE_VALUE;
}

namespace {

// What a refused CreateFile means for the operator.
PortProblem openProblem(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PortProblem::Missing;
    // Windows opens a COM port for one program at a time and refuses the next with one of these.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortProblem::Busy;
    default:
        return PortProblem::OtherRefusal;
    }
}

// Whether the port is still in the PC's table of serial devices, which an unplugged adapter's port
// leaves. A table that cannot be read tells nothing: then the port counts as still there.
bool stillInTheSystem(const QString& portName) {
    const auto devices = systemDeviceTable()->read();
    return !devices || std::any_of(devices->cbegin(), devices->cend(), [&](const SerialDevice& device) {
        return device.portName.compare(portName, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool Win32SerialLine::open(const QString& portName) {
    if (isOpen())
        close();
    problem_ = PortProblem::OtherRefusal;
    systemError_ = 0;
    received_.clear();
    portName_ = devicePath(portName).mid(4); // "COM5", as the system's table names it
    const std::wstring path = devicePath(portName).toStdWString();
    io_->port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    if (io_->port != INVALID_HANDLE_VALUE)
        return true;
    systemError_ = GetLastError();
    problem_ = openProblem(systemError_);
    return false;
}

bool Win32SerialLine::setLine(qint32 baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(io_->port, &dcb)) {
        systemError_ = GetLastError();
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    // No total read time-out: a read waits for the first byte as long as it takes, then ends once
    // the line has been quiet for the interval. Writes are bounded by write() itself.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadIntervalMs;
    if (SetCommState(io_->port, &dcb) && SetCommTimeouts(io_->port, &timeouts))
        return true;
    systemError_ = GetLastError();
    return false;
}

bool Win32SerialLine::configure(qint32 baudRate) {
    if (!isOpen() || !setLine(baudRate))
        return false;
    if (const DWORD code = startRead()) {
        systemError_ = code;
        return false;
    }
    io_->readNotifier.setEnabled(true);
    return true;
}

bool Win32SerialLine::setBaudRate(qint32 baudRate) {
    return !isOpen() || setLine(baudRate);
}

void Win32SerialLine::close() {
    if (!isOpen())
        return;
    // Stop listening first, so the cancelled read raises nothing; then wait until the cancelled
    // read has let go of its buffer.
    io_->readNotifier.setEnabled(false);
    if (io_->readPending) {
        CancelIoEx(io_->port, &io_->readOverlapped);
        DWORD ignored = 0;
        GetOverlappedResult(io_->port, &io_->readOverlapped, &ignored, TRUE);
        io_->readPending = false;
    }
    CloseHandle(io_->port);
    io_->port = INVALID_HANDLE_VALUE;
    received_.clear();
}

quint32 Win32SerialLine::startRead() {
    io_->readOverlapped = OVERLAPPED{};
    io_->readOverlapped.hEvent = io_->readEvent;
    // Whether it completes at once or later, its event is set and onReadDone takes the byte.
    if (!ReadFile(io_->port, io_->readBuffer, 1, nullptr, &io_->readOverlapped)) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING)
            return code;
    }
    io_->readPending = true;
    return 0;
}

void Win32SerialLine::readAgain() {
    if (!isOpen() || io_->readPending)
        return;
    if (const DWORD code = startRead())
        lose(code);
}

void Win32SerialLine::onReadDone() {
    if (!isOpen() || !io_->readPending)
        return;
    DWORD count = 0;
    if (!GetOverlappedResult(io_->port, &io_->readOverlapped, &count, FALSE)) {
        const DWORD code = GetLastError();
        if (code == ERROR_IO_INCOMPLETE)
            return; // not finished after all: the notifier waits on
        io_->readPending = false;
        lose(code);
        return;
    }
    io_->readPending = false;
    if (count == 0) {
        QTimer::singleShot(EmptyReadPauseMs, this, &Win32SerialLine::readAgain);
        return;
    }
    received_.append(io_->readBuffer, static_cast<qsizetype>(count));
    takeWaiting();
    // The next read starts once the bytes have been announced, whatever a receiver of bytesArrived
    // does or throws: the line goes on listening.
    const auto listenOn = qScopeGuard([this] { readAgain(); });
    emit bytesArrived();
}

void Win32SerialLine::takeWaiting() {
    // A port that cannot say what is waiting, or fails to give it, is left to the next read, which
    // then reports the lost line.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(io_->port, &errors, &status) || status.cbInQue == 0)
        return;
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_->takeEvent;
    const DWORD wanted = std::min<DWORD>(status.cbInQue, ReadChunk);
    if (!ReadFile(io_->port, io_->readBuffer, wanted, nullptr, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return;
        if (WaitForSingleObject(io_->takeEvent, TakeWaitingMs) != WAIT_OBJECT_0)
            CancelIoEx(io_->port, &overlapped);
    }
    // Waits until the port has let go of the buffer, a cancelled read too.
    DWORD count = 0;
    if (GetOverlappedResult(io_->port, &overlapped, &count, TRUE))
        received_.append(io_->readBuffer, static_cast<qsizetype>(count));
}

bool Win32SerialLine::write(const QByteArray& bytes, int timeoutMs) {
    if (!isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_->writeEvent;
    DWORD written = 0;
    if (!WriteFile(io_->port, bytes.constData(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped)) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) {
            lose(code);
            return false;
        }
        if (WaitForSingleObject(io_->writeEvent, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
            // The port has not taken the bytes in time: call the write off and wait until it has
            // let go of them before they go out of scope.
            CancelIoEx(io_->port, &overlapped);
            GetOverlappedResult(io_->port, &overlapped, &written, TRUE);
            lose(WAIT_TIMEOUT);
            return false;
        }
    }
    if (!GetOverlappedResult(io_->port, &overlapped, &written, FALSE)) {
        lose(GetLastError());
        return false;
    }
    if (written != static_cast<DWORD>(bytes.size())) {
        lose(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

void Win32SerialLine::lose(quint32 systemError) {
    close();
    systemError_ = systemError;
    // Any failure of an open port means the line has gone, whatever the code (a pulled USB adapter
    // gives several, Wine a broken pipe). A write not taken in time is a stalled port; otherwise a
    // port that has left the system's table was unplugged.
    problem_ = systemError == WAIT_TIMEOUT ? PortProblem::Stalled
                                           : lineLossProblem(false, stillInTheSystem(portName_));
    emit lineLost();
}

qint64 Win32SerialLine::bytesAvailable() const {
    return received_.size();
}

QByteArray Win32SerialLine::read(qint64 count) {
    const QByteArray taken = received_.left(count);
    received_.remove(0, taken.size());
    return taken;
}

QString Win32SerialLine::errorString() const {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        systemError_, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString system = length > 0 ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed()
                                      : QStringLiteral("błąd systemu");
    LocalFree(text);
    return QStringLiteral("%1 (%2)").arg(system).arg(systemError_);
}
