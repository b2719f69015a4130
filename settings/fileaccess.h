#pragma once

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

// How the console gets at the files it reads (the settings file and firmware files), and how it
// words a failure for the operator: what failed, on which file (in the system's own notation) and
// why.

// Throws FileError: `what` ("... %1: %2") filled with the path and the reason.
[[noreturn]] void throwFileError(const QString& what, const QString& path, const QString& reason);

// Whether anything stands at `path`, following symbolic links (a link to nothing is nothing).
// Throws FileError ("Nie można odczytać pliku ...") when that cannot be told, for instance when a
// folder on the way may not be searched: such a file is unreadable, not missing.
bool fileExists(const QString& path);

// What stands at a path where a regular file was wanted.
enum class FileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// Why a path was not opened as a regular file, in no language: something else stands there
// (`kind`), or the path could not be looked at or the file opened (`error`, the system's error
// number where known, and `systemText`, the system's own words).
struct FileRefusal {
    enum Stage { LookingUp, Opening };
    Stage stage = Opening;
    FileKind kind = FileKind::Regular; // not Regular: what stands there instead
    int error = 0;
    QString systemText;
};

// Opens `path` as `file` in `mode`: ReadOnly, or WriteOnly (created when missing, emptied when
// not). Only a regular file, or a link to one, is opened; anything else is refused without being
// opened for use, and the open never waits: a FIFO without a peer would hold the caller for ever,
// and opening a device may act on it. Nothing when `file` is open, else why not.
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
