#pragma once

#include "link/prompts.h"

// The fuzz targets run without a window system: messages and beeps go nowhere, and the count of
// error boxes tells a target what the reader said.
class SilentPrompts : public Prompts {
public:
    SilentPrompts() { setPrompts(this); }
    ~SilentPrompts() override { setPrompts(nullptr); }

    void message(Kind kind, const QString&, QWidget*) override {
        if (kind == Kind::Error)
            ++errors;
    }
    void beep() override {}
    QString openFileName(QWidget*, const QString&) override { return {}; }
    void sleep(int) override {}

    int errors = 0;
};
