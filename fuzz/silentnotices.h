#pragma once

#include "settings/notices.h"

// The fuzz targets run without a window system: messages and beeps go nowhere, and the count of
// error messages tells a target what the reader said.
class SilentNotices : public Notices {
public:
    void tell(Kind kind, const QString&) override {
        if (kind == Kind::Error)
            ++errors;
    }
    void beep() override {}

    int errors = 0;
};
