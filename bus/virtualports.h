#pragma once

#include <QString>

namespace bus {

// Where virtual serial lines are registered: <runtime>/czasomir/ports, <runtime> being
// $XDG_RUNTIME_DIR. Each entry is a symbolic link to a pseudo-terminal, named after the port. The
// clock-bus simulator registers its line there, and the console lists and opens it from there.
QString virtualPortsFolder();

} // namespace bus
