#pragma once

#include "console/czasomir.h"
#include "link/devicetable.h"
#include "support/controls.h"
#include "support/recordingprompts.h"
#include "support/simulatedclocks.h"

#include <QComboBox>
#include <QPushButton>
#include <memory>

// The console on the system's own table of serial devices, connected by the operator's START to
// the simulated clocks on its own 100 ms timer, and shown: for a test that works it as the
// operator does and reads what the clocks received from their trace.
struct SimulatedConsole {
    std::unique_ptr<RecordingPrompts> prompts = std::make_unique<RecordingPrompts>();
    SimulatedClocks clocks;
    std::unique_ptr<TForm1> form;

    // `folder` keeps the simulator's trace (support/simulatedclocks.h).
    explicit SimulatedConsole(const QString& folder) : clocks(folder) {}
    ~SimulatedConsole() {
        form.reset();
        clocks.end();
    }

    // Starts the clocks and connects to them; what went wrong, or empty.
    QString start() {
        if (!clocks.available())
            return QStringLiteral("under Wine, run by CTest, whose fixture plays the simulator");
        if (!clocks.start({}))
            return QStringLiteral("the simulator did not start");
        form = std::make_unique<TForm1>(systemDeviceTable());
        auto* ports = control<QComboBox>(*form, "ComCombo");
        ports->setCurrentIndex(ports->findText(clocks.portName()));
        control<QPushButton>(*form, "Button_polacz")->click();
        if (!form->isConnected())
            return QStringLiteral("the console did not connect to %1").arg(clocks.portName());
        form->show();
        prompts->shown.clear(); // no settings file: the start-up's box is no concern here
        return {};
    }
};
