#pragma once

#include "settings/fileproblem.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QMap>
#include <QString>

// The event log's daily files in one folder, "czasomir-2024-05-01.log" for the events of that day,
// which together stay within a bound: to make room for a line, the oldest days' files go first.
// Files of other names in the folder are neither counted nor touched. Plain and synchronous: the
// log's writer thread calls it (logwriter.h), a test calls it with the dates it wants.
class LogFiles {
public:
    LogFiles(const QString& folder, qint64 maxTotalBytes);

    struct Outcome {
        enum What {
            Written, // the line is at the end of its day's file
            NoRoom,  // the day's own file has reached the bound: the line was not written
            Failed,  // the folder or the file could not be written: `problem` says why
        };
        What what = Written;
        QString problem; // for Failed, in the operator's words
    };

    // Appends `line` (with its line end) to the file of `day`, creating the folder and the file
    // when missing. After a failure the folder is looked at afresh with the next line.
    Outcome append(QDate day, const QByteArray& line);

    // The file name for the events of `day`, and the day a name stands for (invalid for another name).
    static QString fileName(QDate day);
    static QDate dayOf(const QString& fileName);

    QString folder() const { return folder_; }
    // The bytes of all the daily files, as last counted.
    qint64 totalBytes() const;

private:
    // Finds the daily files in the folder and their sizes; the folder is created when missing.
    Outcome scan();
    Outcome openDay(QDate day);
    // Removes the oldest days' files, never `day`'s, until `needed` more bytes fit the bound.
    void makeRoom(QDate day, qint64 needed);
    // The folder or the file at `path` failed: what the system recorded, else `unrecorded`.
    Outcome failed(const QString& path, FileProblem unrecorded, const QString& unrecordedText = {});

    QString folder_;
    qint64 maxTotalBytes_;
    bool scanned_ = false;
    QMap<QDate, qint64> sizes_; // the daily files, oldest first
    QDate openDay_;
    QFile file_;
};
