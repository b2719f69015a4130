#pragma once

#include <QObject>

// The system asking the program to end. On Linux: SIGTERM (kill, a shutdown, a logout), SIGINT
// (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal or the session gone).
// Left to themselves these end the program on the spot, and the serial port's lock file stays
// behind, so that the port looks busy to the next console; here each becomes endRequested on the
// window thread, so the program can end as when its window is closed. A second signal of the same
// kind ends the program at once, as before.
//
// On Windows nothing is caught (endrequest_win.cpp): a COM port is a handle that the system closes
// however the process ends, with no lock file to leave behind, and a logoff or shutdown reaches
// the windows as WM_ENDSESSION, on which Qt raises aboutToQuit and ends the event loop before the
// system ends the process. endRequested is never raised there.
//
// One at a time: the signals have one handler per process.
class EndRequest : public QObject {
    Q_OBJECT
public:
    explicit EndRequest(QObject* parent = nullptr);
    ~EndRequest() override;
    EndRequest(const EndRequest&) = delete;
    EndRequest& operator=(const EndRequest&) = delete;

    // Whether an end was asked for since this was made, also one raised before the event loop ran.
    bool requested() const { return requested_; }

signals:
    void endRequested();

private:
    void take();

    bool requested_ = false;
    class Watch;
    Watch* watch_ = nullptr;
};
