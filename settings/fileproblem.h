#pragma once

#include <QString>
#include <QtGlobal>

// What stopped the console reading or writing a file, in the operator's words. Plain code with no
// system calls: each system finds out which problem it has (filesystem.h) and the words are the
// same everywhere.
enum class FileProblem {
    NoPermission,  // the user may not read the file, or write where it goes
    NotFound,      // no such file, or no such folder or drive on the way to it
    Folder,        // a folder stands where the file should be
    DiskFull,      // no room left on the disk (or the file is too large for it)
    ReadOnlyFile,  // the file is marked read-only
    ReadOnlyDisk,  // the disk takes no writes (write-protected, mounted read-only)
    InUse,         // another program holds the file
    IoError,       // the disk failed to read or write
    NameTooLong,   // the name or the whole path is longer than the system takes
    InvalidName,   // the name holds characters the system does not take
    PathNotFolder, // a part of the path that should be a folder is a file
    LinkLoop,      // the path leads round a loop of symbolic links
    Other,         // anything else: the system's own text says what
};

// What the console was doing with the file; each has its own first words.
enum class FileAction {
    Look,  // finding out whether the file is there: "Nie można odczytać pliku ..."
    Open,  // opening it for reading: "Nie można otworzyć pliku ..."
    Write, // writing it: "Nie można zapisać pliku ..."
};

// The problem behind a POSIX error number (EACCES, ENOSPC, ...) from a call on a file.
FileProblem fileProblemFromErrno(int error);

// The problem behind a Windows error code (GetLastError(): ERROR_ACCESS_DENIED, ERROR_DISK_FULL,
// ...) from a call on a file. Plain numbers, so the table is the same on every system.
FileProblem fileProblemFromWindowsError(quint32 error);

// "Nie można <action> pliku <path>: <what happened>.", on a second line what the operator can do,
// and, when the system said something, its own text on a last line as a detail. The path is shown
// with the system's separators. For FileProblem::Other the system's text is what happened.
QString fileFailureMessage(FileAction action, const QString& path, FileProblem problem,
                           const QString& systemText = {});

// The same for a refusal of the console's own (a FIFO where a file should be): `cause` is what
// happened, `advice` what to do.
QString fileRefusalMessage(FileAction action, const QString& path, const QString& cause,
                           const QString& advice);
