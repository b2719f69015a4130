#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Files a test lays out for the console to read, and reads back after the console wrote them;
// inside a TempHome, so that no real file is touched. What cannot be laid out ends the test
// program: the test itself would be wrong then. oddfiles.h makes what stands where a file should.

// Writes `bytes` to `path` in place of whatever file was there, and gives the path.
inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}

// The whole of the file at `path`; "(unreadable)" when it cannot be read, so that a missing file
// never passes for an empty one.
inline QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
