#include "shell/endrequest.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> EndSignals{SIGTERM, SIGINT, SIGHUP};

// The signal handler may only write to a descriptor: the window thread reads the other end.
int signalSocket[2] = {-1, -1};

void onEndSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(signalSocket[0], &byte, 1);
    errno = saved;
}

} // namespace

class EndRequest::Watch {
public:
    explicit Watch(EndRequest* owner) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSocket) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(signalSocket[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, owner, &EndRequest::take);
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        // Caught once: a second signal of the kind finds the default action again and ends the
        // program at once, should the clean end hang.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (std::size_t i = 0; i < EndSignals.size(); ++i)
            ::sigaction(EndSignals[i], &action, &earlier_[i]);
    }
    ~Watch() {
        if (!notifier_)
            return;
        for (std::size_t i = 0; i < EndSignals.size(); ++i)
            ::sigaction(EndSignals[i], &earlier_[i], nullptr);
        notifier_.reset();
        ::close(signalSocket[0]);
        ::close(signalSocket[1]);
        signalSocket[0] = signalSocket[1] = -1;
    }

    // Empties the socket; whether anything was in it.
    static bool drain() {
        bool any = false;
        char bytes[16];
        while (::read(signalSocket[1], bytes, sizeof bytes) > 0)
            any = true;
        return any;
    }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, EndSignals.size()> earlier_{};
};

EndRequest::EndRequest(QObject* parent) : QObject(parent), watch_(new Watch(this)) {}

EndRequest::~EndRequest() {
    delete watch_;
}

void EndRequest::take() {
    if (!Watch::drain())
        return;
    requested_ = true;
    emit endRequested();
}
