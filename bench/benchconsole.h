#pragma once

#include "console/czasomir.h"
#include "support/controls.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"

#include <QPushButton>

#include <cstdio>
#include <memory>

// A console whose port list offers only the virtual port `portName` (a pseudo-terminal the
// benchmark made), connected as the operator connects with START; null, with why on stderr, when
// it did not connect.
inline std::unique_ptr<TForm1> connectedBenchConsole(const QString& portName,
                                                     const RecordingPrompts& prompts) {
    auto devices = std::make_shared<FakeDeviceTable::Contents>(
        FakeDeviceTable::Contents{true, {{QStringLiteral("pty"), portName}}});
    auto form = std::make_unique<TForm1>(std::make_unique<FakeDeviceTable>(devices));
    control<QPushButton>(*form, "Button_polacz")->click();
    if (form->state().PollingEnabled != 1) {
        std::fprintf(stderr, "console did not connect: %s\n", qPrintable(prompts.boxes().join("; ")));
        return nullptr;
    }
    return form;
}
