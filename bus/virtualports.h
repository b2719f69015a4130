#pragma once

#include <QString>

namespace bus {

// Where virtual serial lines are registered: <runtime>/czasomir/ports, <runtime> being
// $XDG_RUNTIME_DIR. Each entry is a symbolic link to a pseudo-terminal, named after the port. The
// clock-bus simulator registers its line there, and the console lists and opens it from there.
QString virtualPortsFolder();

// The lock file beside the entry of the virtual port `name`, <folder>/.<name>.lock: the program
// that made the entry holds it while it runs, and it names that program and its PID. An entry
// whose lock is missing or names a program that has ended is stale.
QString virtualPortLockFile(const QString& name);

} // namespace bus
