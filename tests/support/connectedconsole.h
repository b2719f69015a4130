#pragma once

#include "console/czasomir.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QCoreApplication>
#include <QPushButton>
#include <memory>
#include <optional>

// The main window connected to a virtual port that the test plays the far end of. The window's
// own timer is stopped: the test drives the ticks, either by calling TimerTimer() or through the
// event loop with tick(), where a failure reaches the failure handler as in the program.
struct ConnectedConsole {
    TempHome home; // first: everything below looks for its folders
    RecordingPrompts prompts;
    std::optional<VirtualPort> line{std::in_place, QStringLiteral("testport")};
    std::shared_ptr<FakeDeviceTable::Contents> devices = std::make_shared<FakeDeviceTable::Contents>(
        FakeDeviceTable::Contents{true, {{QStringLiteral("pty"), QStringLiteral("testport")}}});
    TForm1 form{std::make_unique<FakeDeviceTable>(devices)};

    explicit ConnectedConsole(bool connect = true) {
        control<QTimer>(form, "Timer")->stop();
        if (connect)
            control<QPushButton>(form, "Button_polacz")->click();
        prompts.shown.clear(); // what start-up showed (no settings file yet) is no test's concern
    }

    // One tick called directly, as the timer gives it on time: once the line may take the next
    // frame (a tick sooner than a poll period, less the tolerance, after the last frame began is
    // a late one and sends nothing).
    void tickOnTime() {
        form.bus().waitForSpacing();
        form.TimerTimer();
    }

    // One tick as the timer runs it: a failure goes to the failure handler, not to the test.
    void tick() {
        QMetaObject::invokeMethod(&form, &TForm1::TimerTimer, Qt::QueuedConnection);
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    }

    // Waits until the console has taken in one receive event and resolved the frame in it.
    bool waitForReceiveEvent(int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (form.state().LastRxByte == '.' && !form.bus().parser().StartFound())
                return true;
        }
        return false;
    }

    // The far end answers: writes `bytes` and waits until the console has handled them.
    bool reply(const QByteArray& bytes) {
        form.state().LastRxByte = 0;
        line->write(bytes);
        return waitForReceiveEvent();
    }
};
