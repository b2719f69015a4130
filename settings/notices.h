#pragma once

#include <QString>

// What reading or writing a file has to tell the operator, in order: message boxes with one OK
// button, and the beep that goes before some of them. The files code decides what is said; the
// windows show it (a test records it), so nothing here needs a window system.
class Notices {
public:
    enum class Kind { Plain, Information, Error };

    virtual ~Notices() = default;
    virtual void tell(Kind kind, const QString& text) = 0;
    virtual void beep() = 0;
};
