#pragma once

#include "settings/fileproblem.h"

#include <QString>
#include <optional>

// What only the operating system can tell about a call on a file that failed, and about a file
// that is to be replaced. Implemented for Unix (filesystem_unix.cpp) and Windows
// (filesystem_win.cpp); the files code (fileaccess.h) asks it and words the answer.
namespace filesystem {

// The system's own record of the call that failed last on this thread: errno, or GetLastError()
// on Windows; code 0 when the system recorded nothing.
struct SystemError {
    int code = 0;
    FileProblem problem = FileProblem::Other; // what the code means; Other for 0
    QString text;                             // the system's own words for it; empty for 0
};

// Forgets what was recorded, so that what is read after the next call is that call's.
void clearLastError();
SystemError lastError();

// Why the file at `path`, which is there, may not be written, if it may not: a read-only file or
// disk, or no permission. What QSaveFile finds out for itself without the system's code.
std::optional<FileProblem> writeRefusal(const QString& path);

// Whether a name on `path` (the file's or a folder's) is longer than the system's file systems take
// (255 characters on Windows, 255 bytes elsewhere). Told before trying, since Wine, where the
// Windows console is tested, reports such a name as a file that is not there.
bool nameTooLong(const QString& path);

// Whether another program has the file at `path` open in a way that keeps it from being replaced
// now. Windows does not replace a file that another program has open; elsewhere an open file can
// always be replaced, and this is false.
bool heldByAnotherProgram(const QString& path);

} // namespace filesystem
