// How the console words a file it cannot read or write: each cause the system may give in the
// operator's words with what to do, the system's own text only as a detail after them, the path in
// the system's notation. First the words and the tables of system codes, then each cause made for
// real on the system the test runs on (Linux natively, Windows under Wine).
#include "settings/fileaccess.h"
#include "settings/fileproblem.h"
#include "support/files.h"
#include "support/oddfiles.h"
#include "support/ordinaryuser.h"
#include "support/temphome.h"

#include <QtTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Registering both enums lets them serve as QTest data columns and QFETCH targets in the
// data-driven slots below.
Q_DECLARE_METATYPE(FileProblem)
Q_DECLARE_METATYPE(FileAction)

namespace {

// Holds the twelve named causes and leaves out FileProblem::Other. This means the uniqueness check
// in everyCauseHasWordsOfItsOwn covers only causes the console words itself.
const QList<FileProblem> everyProblem{
    FileProblem::NoPermission, FileProblem::NotFound,     FileProblem::Folder,        FileProblem::DiskFull,
    FileProblem::ReadOnlyFile, FileProblem::ReadOnlyDisk, FileProblem::InUse,         FileProblem::IoError,
    FileProblem::NameTooLong,  FileProblem::InvalidName,  FileProblem::PathNotFolder, FileProblem::LinkLoop};

// Gives the opening phrase for each action, which checkMessage expects at the very start of a
// message, followed directly by the path.
QString head(FileAction action) {
    switch (action) {
    case FileAction::Look:
        return QStringLiteral("Nie można odczytać pliku ");
    case FileAction::Open:
        return QStringLiteral("Nie można otworzyć pliku ");
    case FileAction::Write:
        return QStringLiteral("Nie można zapisać pliku ");
    }
    // Reached only for a value outside the three enumerators. The empty head would then match any
    // message start, so such an action would not be checked.
    return {};
}

// What the operator reads before the detail: the message without the system's own text.
QString operatorsPart(const QString& message) {
    // Takes the text before the first system-text separator. A message without the separator is
    // returned whole, so plain messages are checked in full.
    return message.section(QStringLiteral("\nKomunikat systemu: "), 0, 0);
}

// Words Qt and the C library use for these failures, which must not stand in the operator's part.
const QStringList englishWords{"denied",    "directory", "writable",  "Unknown error",
                               "No space",  "No such",   "not found", "too long",
                               "Read-only", "in use",    "failed",    "Existing"};

// A message as it reaches the operator: what failed, then the cause, then a line of what to do.
void checkMessage(const QString& message, FileAction action, const QString& path, const QString& cause) {
    // On Linux the path comes back unchanged. Under Wine, "C:/Dane czasomierzy/ruch.tsv" becomes
    // "C:\Dane czasomierzy\ruch.tsv".
    const QString native = QDir::toNativeSeparators(path);
    // The first line must be head, native path, ": ", the cause and a full stop. A cause that is
    // right but lacks its closing ".\n" fails here.
    QVERIFY2(message.startsWith(head(action) + native + QStringLiteral(": ") + cause + QStringLiteral(".\n")),
             qPrintable(message));
    // Without the system text exactly two lines must remain: the line naming what failed and why,
    // and one line of advice. A third line or a missing advice line fails the size check.
    const QStringList lines = operatorsPart(message).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    // The advice line must read as a sentence: more than 20 characters, a capital first letter and
    // a closing full stop.
    QVERIFY2(lines[1].size() > 20 && lines[1].front().isUpper() && lines[1].endsWith(QLatin1Char('.')),
             qPrintable(lines[1]));
    // The English words are searched case-insensitively, and only in the operator's part. The
    // system text after the separator may still contain them, as "Permission denied" does in
    // wordsForEachCause.
    for (const QString& word : englishWords)
        QVERIFY2(!operatorsPart(message).contains(word, Qt::CaseInsensitive), qPrintable(message));
    // The path once, in the system's notation only.
    QCOMPARE(message.count(native), 1);
    // When the native form differs from the given path, the path with forward slashes must not
    // appear anywhere, detail included. On Linux both forms are equal and the check is skipped.
    if (native != path)
        QVERIFY2(!message.contains(path), qPrintable(message));
}

} // namespace

// Its slots run in declaration order: wording first, then the errno and Windows code tables, then
// failures caused on the real file system.
class TstFileFailure : public QObject {
    Q_OBJECT

private slots:
    // Each cause in its own words, for each thing the console was doing; the system's text after them.
    void wordsForEachCause_data() {
        QTest::addColumn<FileProblem>("problem");
        QTest::addColumn<FileAction>("action");
        QTest::addColumn<QString>("cause");
        // Each cause is converted from UTF-8 because the Polish letters in the literals would be
        // mangled by a Latin-1 reading.
        const auto row = [](const char* name, FileProblem problem, FileAction action, const char* cause) {
            QTest::newRow(name) << problem << action << QString::fromUtf8(cause);
        };
        using P = FileProblem;
        using A = FileAction;
        // The same cause gets different words depending on the action: reading the file, writing
        // in the place, or reaching a folder on the way.
        row("no permission to read", P::NoPermission, A::Open, "brak uprawnień do odczytu tego pliku");
        row("no permission to write", P::NoPermission, A::Write, "brak uprawnień do zapisu w tym miejscu");
        row("no permission on the way", P::NoPermission, A::Look, "brak dostępu do folderu na ścieżce");
        row("not found", P::NotFound, A::Open, "nie ma takiego pliku");
        row("no folder to write into", P::NotFound, A::Write, "nie ma takiego folderu ani dysku");
        // Folder is the one cause here whose words are the same for opening and saving. The
        // actions still differ in the head.
        row("a folder, opening", P::Folder, A::Open, "to nie jest zwykły plik, lecz folder");
        row("a folder, saving", P::Folder, A::Write, "to nie jest zwykły plik, lecz folder");
        row("disk full", P::DiskFull, A::Write, "na dysku zabrakło miejsca");
        row("read-only file", P::ReadOnlyFile, A::Write, "plik jest tylko do odczytu");
        row("read-only disk", P::ReadOnlyDisk, A::Write, "dysk jest tylko do odczytu");
        row("in use, opening", P::InUse, A::Open, "plik jest używany przez inny program");
        row("in use, saving", P::InUse, A::Write, "plik jest używany przez inny program");
        row("I/O error reading", P::IoError, A::Open, "błąd odczytu z dysku");
        row("I/O error writing", P::IoError, A::Write, "błąd zapisu na dysk");
        row("name too long", P::NameTooLong, A::Write, "nazwa pliku lub ścieżka jest za długa");
        row("invalid name", P::InvalidName, A::Write, "nazwa pliku zawiera niedozwolone znaki");
        row("file for a folder", P::PathNotFolder, A::Look, "część ścieżki nie jest folderem");
        row("link loop", P::LinkLoop, A::Look, "pętla dowiązań symbolicznych na ścieżce");
    }
    void wordsForEachCause() {
        QFETCH(FileProblem, problem);
        QFETCH(FileAction, action);
        QFETCH(QString, cause);
        // A drive letter and a space in the path test the separator conversion and the single
        // mention of the path on both systems.
        const QString path = QStringLiteral("C:/Dane czasomierzy/ruch.tsv");
        const QString plain = fileFailureMessage(action, path, problem);
        checkMessage(plain, action, path, cause);
        QVERIFY2(!plain.contains(QStringLiteral("Komunikat systemu")), qPrintable(plain));
        const QString detailed =
            fileFailureMessage(action, path, problem, QStringLiteral("Permission denied"));
        checkMessage(detailed, action, path, cause);
        // The detailed message must be exactly the plain one plus the separator and the text. The
        // operator's part cannot change when a detail is added.
        QCOMPARE(detailed, plain + QStringLiteral("\nKomunikat systemu: Permission denied"));
    }

    // No two causes say the same, whatever the console was doing: the operator can tell them apart.
    void everyCauseHasWordsOfItsOwn() {
        // A fresh set for each action, so messages need only differ within one action. With the
        // same head and path "x", the cause or advice must tell them apart.
        for (FileAction action : {FileAction::Look, FileAction::Open, FileAction::Write}) {
            QSet<QString> said;
            for (FileProblem problem : everyProblem) {
                const QString message = fileFailureMessage(action, QStringLiteral("x"), problem);
                QVERIFY2(!said.contains(message), qPrintable(message));
                said.insert(message);
            }
        }
    }

    // What the system could not name is told in its own words, with nothing made up around them.
    void otherCausesInTheSystemsWords() {
        // For Other with system text, the message is head, native path, ": " and the text alone.
        // It has no full stop, no advice line and no separator. Under Wine "/x/y" appears as
        // "\x\y".
        QCOMPARE(fileFailureMessage(FileAction::Write, QStringLiteral("/x/y"), FileProblem::Other,
                                    QStringLiteral("Too many open files")),
                 QStringLiteral("Nie można zapisać pliku %1: Too many open files")
                     .arg(QDir::toNativeSeparators(QStringLiteral("/x/y"))));
        // Without any system text, Other falls back to fixed words. The path "y" has no separator,
        // so it reads the same on both systems.
        QCOMPARE(fileFailureMessage(FileAction::Open, QStringLiteral("y"), FileProblem::Other),
                 QStringLiteral("Nie można otworzyć pliku y: nieznany błąd systemu"));
    }

    // Several errno values can share one cause. Codes with no wording of their own, such as EMFILE
    // and EINVAL, must map to Other.
    void errnoTable_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<FileProblem>("problem");
        QTest::newRow("EACCES") << EACCES << FileProblem::NoPermission;
        QTest::newRow("EPERM") << EPERM << FileProblem::NoPermission;
        QTest::newRow("ENOENT") << ENOENT << FileProblem::NotFound;
        QTest::newRow("ENXIO") << ENXIO << FileProblem::NotFound;
        QTest::newRow("EISDIR") << EISDIR << FileProblem::Folder;
        QTest::newRow("ENOSPC") << ENOSPC << FileProblem::DiskFull;
        QTest::newRow("EFBIG") << EFBIG << FileProblem::DiskFull;
#ifdef EDQUOT
        QTest::newRow("EDQUOT") << EDQUOT << FileProblem::DiskFull;
#endif
        QTest::newRow("EROFS") << EROFS << FileProblem::ReadOnlyDisk;
        QTest::newRow("EBUSY") << EBUSY << FileProblem::InUse;
#ifdef ETXTBSY
        QTest::newRow("ETXTBSY") << ETXTBSY << FileProblem::InUse;
#endif
        QTest::newRow("EIO") << EIO << FileProblem::IoError;
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << FileProblem::NameTooLong;
        QTest::newRow("ENOTDIR") << ENOTDIR << FileProblem::PathNotFolder;
        QTest::newRow("EEXIST") << EEXIST << FileProblem::PathNotFolder;
#ifdef ELOOP
        QTest::newRow("ELOOP") << ELOOP << FileProblem::LinkLoop;
#endif
        QTest::newRow("EMFILE") << EMFILE << FileProblem::Other;
        QTest::newRow("EINVAL") << EINVAL << FileProblem::Other;
    }
    void errnoTable() {
        QFETCH(int, error);
        QFETCH(FileProblem, problem);
        QCOMPARE(fileProblemFromErrno(error), problem);
    }

    void windowsTable_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<FileProblem>("problem");
        // Codes are written as plain numbers so the table builds on Linux without windows.h. The
        // name serves only as the row label.
        const auto row = [](const char* name, quint32 code, FileProblem problem) {
            QTest::newRow(name) << code << problem;
        };
        row("ERROR_FILE_NOT_FOUND", 2, FileProblem::NotFound);
        row("ERROR_PATH_NOT_FOUND", 3, FileProblem::NotFound);
        row("ERROR_ACCESS_DENIED", 5, FileProblem::NoPermission);
        row("ERROR_INVALID_DRIVE", 15, FileProblem::NotFound);
        row("ERROR_WRITE_PROTECT", 19, FileProblem::ReadOnlyDisk);
        row("ERROR_NOT_READY", 21, FileProblem::IoError);
        row("ERROR_CRC", 23, FileProblem::IoError);
        row("ERROR_WRITE_FAULT", 29, FileProblem::IoError);
        row("ERROR_READ_FAULT", 30, FileProblem::IoError);
        row("ERROR_GEN_FAILURE", 31, FileProblem::IoError);
        row("ERROR_SHARING_VIOLATION", 32, FileProblem::InUse);
        row("ERROR_LOCK_VIOLATION", 33, FileProblem::InUse);
        row("ERROR_HANDLE_DISK_FULL", 39, FileProblem::DiskFull);
        row("ERROR_BAD_NETPATH", 53, FileProblem::NotFound);
        row("ERROR_FILE_EXISTS", 80, FileProblem::PathNotFolder);
        row("ERROR_DISK_FULL", 112, FileProblem::DiskFull);
        row("ERROR_INVALID_NAME", 123, FileProblem::InvalidName);
        row("ERROR_ALREADY_EXISTS", 183, FileProblem::PathNotFolder);
        row("ERROR_FILENAME_EXCED_RANGE", 206, FileProblem::NameTooLong);
        row("ERROR_DIRECTORY", 267, FileProblem::PathNotFolder);
        row("ERROR_IO_DEVICE", 1117, FileProblem::IoError);
        row("ERROR_USER_MAPPED_FILE", 1224, FileProblem::InUse);
        row("ERROR_DISK_QUOTA_EXCEEDED", 1295, FileProblem::DiskFull);
        row("ERROR_CANT_ACCESS_FILE", 1920, FileProblem::NoPermission);
        // Codes outside the table must fall to Other, as the errno rows at 170 and 171 do.
        row("ERROR_NOT_ENOUGH_MEMORY", 8, FileProblem::Other);
        row("ERROR_INVALID_PARAMETER", 87, FileProblem::Other);
    }
    void windowsTable() {
        QFETCH(quint32, code);
        QFETCH(FileProblem, problem);
        QCOMPARE(fileProblemFromWindowsError(code), problem);
    }

    // Each cause made for real on this system, through the code that reads and writes the console's
    // files: what the operator is told.
    void realFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FileAction>("action");
        QTest::addColumn<QString>("cause");
        const auto row = [](const char* kind, FileAction action, const char* cause) {
            // The kind is both the row name and a column. realFailures branches on this exact
            // text, so a renamed row would silently run the default case.
            QTest::newRow(kind) << QString::fromUtf8(kind) << action << QString::fromUtf8(cause);
        };
        row("save over a folder", FileAction::Write, "to nie jest zwykły plik, lecz folder");
        row("save where a file stands for the folder", FileAction::Write, "część ścieżki nie jest folderem");
        row("save over a read-only file", FileAction::Write, "plik jest tylko do odczytu");
        row("save with a name too long", FileAction::Write, "nazwa pliku lub ścieżka jest za długa");
        row("open a missing file", FileAction::Open, "nie ma takiego pliku");
        row("open a folder", FileAction::Open, "to nie jest zwykły plik, lecz folder");
#ifdef Q_OS_UNIX
        row("save into a folder without permission", FileAction::Write,
            "brak uprawnień do zapisu w tym miejscu");
        row("save over a file of another user", FileAction::Write, "brak uprawnień do zapisu w tym miejscu");
        row("open a file without permission", FileAction::Open, "brak uprawnień do odczytu tego pliku");
        row("save beyond the room left", FileAction::Write, "na dysku zabrakło miejsca");
#endif
#ifdef Q_OS_WIN
        row("save while another program has the file open", FileAction::Write,
            "plik jest używany przez inny program");
        row("open a file another program holds alone", FileAction::Open,
            "plik jest używany przez inny program");
#endif
    }
    void realFailures() {
        QFETCH(QString, kind);
        QFETCH(FileAction, action);
        QFETCH(QString, cause);
        TempHome home;
        // Others may reach what the test lays out: a permission refuses by the file's own bits.
        QFile::setPermissions(home.path(), QFile::permissions(home.path()) | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        const QString folder = home.path() + QStringLiteral("/dane");
        QVERIFY(QDir().mkpath(folder));
        // The folder starts writable by everyone. Each case then removes only the one right it
        // needs refused.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther);
        // The path is not const because two cases replace it. giveBack and checkMessage both see
        // the final path through the reference.
        QString path = folder + QStringLiteral("/ruch.tsv");
        const QByteArray earlier("wcześniejszy zapis\n");
        // The 300 bytes exceed the 100-byte limit set at 307, so that write is cut short.
        const QByteArray bytes(300, 'x');
        // What the test took away is given back, so the temporary home can be removed.
        const auto giveBack = qScopeGuard([&] {
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });

        if (kind == "save over a folder" || kind == "open a folder") {
            // The target path itself becomes a folder, so saving or opening it meets a directory.
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "save where a file stands for the folder") {
            // A regular file named "podfolder" makes the new path pass through a file where a
            // folder should be.
            writeFile(folder + QStringLiteral("/podfolder"), earlier);
            path = folder + QStringLiteral("/podfolder/ruch.tsv");
        } else if (kind == "save over a read-only file") {
            writeFile(path, earlier);
            // Only read bits are set, so no one holds a write bit on the file.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
        } else if (kind == "save with a name too long") {
            // The name is 304 characters, longer than one name component may be on common Linux
            // file systems.
            path = folder + QLatin1Char('/') + QString(300, QLatin1Char('n')) + QStringLiteral(".tsv");
        } else if (kind == "save into a folder without permission") {
            // Write bits go from the folder while read and search stay, so the path can be looked
            // up but nothing created in it.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
        } else if (kind == "save over a file of another user") {
            // The file is written before ordinary is constructed at 297. Only a root-run test has
            // that file end up owned by an account other than the one that tries to save.
            if (!OrdinaryUser::rootRuns())
                QSKIP("only root can lay out a file of another user");
            writeFile(path, earlier);
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        } else if (kind == "open a file without permission") {
            writeFile(path, earlier);
            // Empty permissions leave no read bit for anyone on the file.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }

        QString message;
        try {
            // The scope guards below are declared after ordinary, so they run first on leaving the
            // block. The size limit and the held handle are undone before ordinary is destroyed.
            const OrdinaryUser ordinary;
#ifdef Q_OS_UNIX
            rlimit saved{};
            const bool limited = kind == "save beyond the room left";
            void (*previous)(int) = nullptr;
            if (limited) {
                // The process may not write files longer than 100 bytes: the system takes only part
                // of what is written, as on a full disk.
                getrlimit(RLIMIT_FSIZE, &saved);
                rlimit small = saved;
                small.rlim_cur = 100;
                // Ignoring SIGXFSZ matters because by default, going past RLIMIT_FSIZE ends the
                // process with that signal. Once ignored, the write instead fails with EFBIG,
                // which the errno table maps to DiskFull.
                previous = std::signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &small);
            }
            // Undoes the limit and the signal action on every exit from the block, including
            // QFAIL, QSKIP and a thrown FileError.
            const auto unlimit = qScopeGuard([&] {
                if (limited) {
                    setrlimit(RLIMIT_FSIZE, &saved);
                    std::signal(SIGXFSZ, previous);
                }
            });
#endif
#ifdef Q_OS_WIN
            HANDLE held = INVALID_HANDLE_VALUE;
            if (kind.startsWith("save while another program") ||
                kind.startsWith("open a file another program")) {
                writeFile(path, earlier);
                // As an editor holds a file it has open: others may read and write it, but not delete
                // or replace it; or, holding it alone, not even open it.
                const DWORD share = kind.startsWith("save") ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
                // The UTF-16 buffer is reinterpreted as wchar_t, which is 16 bits on Windows.
                held = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                   GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
                QVERIFY(held != INVALID_HANDLE_VALUE);
            }
            const auto release = qScopeGuard([&] {
                if (held != INVALID_HANDLE_VALUE)
                    CloseHandle(held);
            });
#endif
            // Saves go through writeFileAtomically and everything else through openRegularFile. No
            // row of realFailures uses FileAction::Look.
            if (action == FileAction::Write) {
                writeFileAtomically(path, bytes);
            } else {
                QFile file;
                openRegularFile(file, path);
            }
            // QFAIL is reached only when neither call throws FileError. It returns from the slot,
            // and the guards still run.
            QFAIL("no failure");
        } catch (const FileError& failure) {
            // The exception's text is a byte string, read as UTF-8 so the Polish words compare
            // correctly.
            message = QString::fromUtf8(failure.what());
        }
        // message stays empty if the catch never ran. An empty message fails the prefix check at
        // 60.
        checkMessage(message, action, path, cause);
        // A failed save leaves what stood there as it was, and nothing beside it.
        if (action == FileAction::Write && QFileInfo(path).isFile())
            QCOMPARE(fileContents(path), earlier);
        // Hidden entries are listed too, so a leftover temporary file from a failed save is
        // counted. At most the original file, or the "podfolder" file, may remain.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(' '))));
    }
};

// Supplies a main that runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TstFileFailure)
#include "tst_filefailure.moc"
