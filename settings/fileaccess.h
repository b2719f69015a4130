#pragma once

#include "settings/fileproblem.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <optional>
#include <stdexcept>

// A file could not be read or written.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QFile;

// How the console gets at the files it reads and writes (the settings file, firmware files, the
// bus monitor's saved log), and how it words a failure for the operator: what failed, on which
// file (in the system's own notation), why in the operator's words, what to do, and the system's
// own text as a detail (fileproblem.h).

// Throws FileError with fileFailureMessage(action, path, problem, systemText).
[[noreturn]] void throwFileFailure(FileAction action, const QString& path, FileProblem problem,
                                   const QString& systemText = {});

// Whether anything stands at `path`, following symbolic links (a link to nothing is nothing).
// Throws FileError ("Nie można odczytać pliku ...") when that cannot be told, for instance when a
// folder on the way may not be searched: such a file is unreadable, not missing.
bool fileExists(const QString& path);

// What stands at a path where a regular file was wanted.
enum class FileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// Why a path was not opened as a regular file, in no language: something else stands there
// (`kind`), or the path could not be looked at or the file opened (`error`, the system's code
// where known — errno, or GetLastError() on Windows —, `problem`, what it means, and `systemText`,
// the system's own words).
struct FileRefusal {
    enum Stage { LookingUp, Opening };
    Stage stage = Opening;
    FileKind kind = FileKind::Regular; // not Regular: what stands there instead
    int error = 0;
    FileProblem problem = FileProblem::Other;
    QString systemText;
};

// Opens `path` as `file` in `mode`: ReadOnly, or WriteOnly (created when missing, emptied when
// not). Only a regular file, or a link to one, is opened; anything else is refused without being
// opened for use, and the open never waits: a FIFO without a peer would hold the caller for ever,
// and opening a device may act on it. Nothing when `file` is open, else why not. Implemented per
// system (filesystem_unix.cpp, filesystem_win.cpp).
std::optional<FileRefusal> openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode);

// Opens `path` as `file` for reading. Only a regular file, or a link to one, is opened: anything
// else (a folder, a FIFO, a device, a socket) is refused without being opened, since opening a
// FIFO waits for a writer for ever and opening a device may act on it. Throws FileError
// ("Nie można otworzyć pliku ...") naming the path and the reason.
void openRegularFile(QFile& file, const QString& path);

// Writes `bytes` as the file at `path`, creating its folder if needed. Written beside the old file
// and put in its place only when complete, so a failure part way (a full disk, a crash) never
// leaves a damaged or empty file where a good one stood. Throws FileError
// ("Nie można zapisać pliku ...") naming the path and the reason.
void writeFileAtomically(const QString& path, QByteArrayView bytes);
