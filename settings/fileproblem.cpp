/*
 * Turns the system's error codes for file calls (errno, and Windows' own codes) into a
 * FileProblem, and words a failure on a file for the operator in Polish. The message is built in
 * three layers: a head chosen by the action, which names the file; a cause and an advice chosen by
 * the problem and, for some problems, by the action; and the system's own text appended as a
 * detail. A problem of kind Other has no wording of its own, so the system's text becomes the
 * cause itself.
 */
#include "settings/fileproblem.h"

#include <QDir>

#include <cerrno>

namespace {

// Windows' error codes for calls on files (winerror.h), by value: the table is built and tested on
// every system.
namespace win {
// These values are the case labels of fileProblemFromWindowsError, so two equal values here would
// fail to compile as duplicate cases.
constexpr quint32 FileNotFound = 2;         // ERROR_FILE_NOT_FOUND
constexpr quint32 PathNotFound = 3;         // ERROR_PATH_NOT_FOUND
constexpr quint32 AccessDenied = 5;         // ERROR_ACCESS_DENIED
constexpr quint32 InvalidDrive = 15;        // ERROR_INVALID_DRIVE
constexpr quint32 WriteProtect = 19;        // ERROR_WRITE_PROTECT
constexpr quint32 NotReady = 21;            // ERROR_NOT_READY
constexpr quint32 Crc = 23;                 // ERROR_CRC
constexpr quint32 Seek = 25;                // ERROR_SEEK
constexpr quint32 SectorNotFound = 27;      // ERROR_SECTOR_NOT_FOUND
constexpr quint32 WriteFault = 29;          // ERROR_WRITE_FAULT
constexpr quint32 ReadFault = 30;           // ERROR_READ_FAULT
constexpr quint32 GenFailure = 31;          // ERROR_GEN_FAILURE
constexpr quint32 SharingViolation = 32;    // ERROR_SHARING_VIOLATION
constexpr quint32 LockViolation = 33;       // ERROR_LOCK_VIOLATION
constexpr quint32 HandleDiskFull = 39;      // ERROR_HANDLE_DISK_FULL
constexpr quint32 BadNetPath = 53;          // ERROR_BAD_NETPATH
constexpr quint32 UnexpectedNetError = 59;  // ERROR_UNEXP_NET_ERR
constexpr quint32 BadNetName = 67;          // ERROR_BAD_NET_NAME
constexpr quint32 FileExists = 80;          // ERROR_FILE_EXISTS
constexpr quint32 DiskFull = 112;           // ERROR_DISK_FULL
constexpr quint32 InvalidName = 123;        // ERROR_INVALID_NAME
constexpr quint32 AlreadyExists = 183;      // ERROR_ALREADY_EXISTS
constexpr quint32 FilenameTooLong = 206;    // ERROR_FILENAME_EXCED_RANGE
constexpr quint32 NotADirectory = 267;      // ERROR_DIRECTORY
constexpr quint32 DiskQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED
constexpr quint32 IoDevice = 1117;          // ERROR_IO_DEVICE
constexpr quint32 UserMappedFile = 1224;    // ERROR_USER_MAPPED_FILE
constexpr quint32 FileCorrupt = 1392;       // ERROR_FILE_CORRUPT
constexpr quint32 CantAccessFile = 1920;    // ERROR_CANT_ACCESS_FILE
} // namespace win

// Each head has two placeholders: %1 takes the path in native notation and %2 the cause with its
// advice and detail. The return after the switch is reached only for a value outside the enum, and
// words it as a failure to open.
const char* head(FileAction action) {
    switch (action) {
    case FileAction::Look:
        return "Nie można odczytać pliku %1: %2";
    case FileAction::Open:
        return "Nie można otworzyć pliku %1: %2";
    case FileAction::Write:
        return "Nie można zapisać pliku %1: %2";
    }
    return "Nie można otworzyć pliku %1: %2";
}

struct Words {
    QString cause;
    QString advice;
};

// The same problem is worded by action: NoPermission has three wordings, NotFound and IoError two,
// Folder two adviсes. Other gives an empty cause and advice, which fileFailureMessage never uses
// because it handles Other before calling this.
Words words(FileProblem problem, FileAction action) {
    const bool writing = action == FileAction::Write;
    switch (problem) {
    case FileProblem::NoPermission:
        // Look is chosen by openRegularFile when the path itself could not be followed, so the
        // lack of access is put on a folder on the way, not on the file.
        if (action == FileAction::Look)
            return {QStringLiteral("brak dostępu do folderu na ścieżce"),
                    QStringLiteral("Popraw uprawnienia tego folderu albo poproś o to administratora.")};
        if (writing)
            return {QStringLiteral("brak uprawnień do zapisu w tym miejscu"),
                    QStringLiteral("Zapisz plik w folderze, w którym możesz zapisywać (np. w Dokumentach), "
                                   "albo poproś administratora o uprawnienia.")};
        return {QStringLiteral("brak uprawnień do odczytu tego pliku"),
                QStringLiteral("Poproś administratora o dostęp albo skopiuj plik do swojego folderu "
                               "(np. do Dokumentów).")};
    case FileProblem::NotFound:
        if (writing)
            return {QStringLiteral("nie ma takiego folderu ani dysku"),
                    QStringLiteral("Podłącz dysk albo wybierz inny folder.")};
        return {QStringLiteral("nie ma takiego pliku"),
                QStringLiteral("Sprawdź nazwę i folder albo wybierz plik ponownie.")};
    case FileProblem::Folder:
        return {QStringLiteral("to nie jest zwykły plik, lecz folder"),
                writing ? QStringLiteral("Wybierz inną nazwę pliku albo usuń lub przemianuj ten folder.")
                        : QStringLiteral("Usuń lub przemianuj to, co stoi w miejscu pliku, albo wybierz "
                                         "inny plik.")};
    case FileProblem::DiskFull:
        return {QStringLiteral("na dysku zabrakło miejsca"),
                QStringLiteral("Zwolnij miejsce na dysku albo zapisz plik na innym dysku.")};
    case FileProblem::ReadOnlyFile:
        return {QStringLiteral("plik jest tylko do odczytu"),
                QStringLiteral("Zezwól na zapis tego pliku (we właściwościach pliku) albo zapisz go pod "
                               "inną nazwą.")};
    case FileProblem::ReadOnlyDisk:
        return {QStringLiteral("dysk jest tylko do odczytu"),
                QStringLiteral("Zdejmij blokadę zapisu nośnika (np. przełącznik na karcie pamięci) albo "
                               "zapisz plik na innym dysku.")};
    case FileProblem::InUse:
        return {QStringLiteral("plik jest używany przez inny program"),
                QStringLiteral("Zamknij program, który go używa (edytor, kopię zapasową, program "
                               "antywirusowy), i spróbuj ponownie.")};
    case FileProblem::IoError:
        return {writing ? QStringLiteral("błąd zapisu na dysk") : QStringLiteral("błąd odczytu z dysku"),
                QStringLiteral("Sprawdź dysk lub nośnik (podłączenie, uszkodzenie) i spróbuj ponownie albo "
                               "użyj innego dysku.")};
    case FileProblem::NameTooLong:
        return {QStringLiteral("nazwa pliku lub ścieżka jest za długa"),
                QStringLiteral("Wybierz krótszą nazwę albo folder położony bliżej początku dysku.")};
    case FileProblem::InvalidName:
        return {QStringLiteral("nazwa pliku zawiera niedozwolone znaki"),
                QStringLiteral("Usuń z nazwy znaki \\ / : * ? \" < > | i spróbuj ponownie.")};
    case FileProblem::PathNotFolder:
        return {QStringLiteral("część ścieżki nie jest folderem"),
                QStringLiteral("Usuń lub przemianuj plik, który stoi w miejscu folderu, albo wybierz inne "
                               "miejsce.")};
    case FileProblem::LinkLoop:
        return {QStringLiteral("pętla dowiązań symbolicznych na ścieżce"),
                QStringLiteral("Usuń dowiązanie, które prowadzi samo do siebie, albo wybierz inne miejsce.")};
    case FileProblem::Other:
        break;
    }
    return {};
}

// Example: cause "na dysku zabrakło miejsca", some advice and detail "No space left" give the
// Write head with "%2" as "na dysku zabrakło miejsca.\n<advice>\nKomunikat systemu: No space
// left". With no advice, no full stop is added after the cause; with no detail, the "Komunikat
// systemu" line is left out.
QString message(FileAction action, const QString& path, const QString& cause, const QString& advice,
                const QString& detail) {
    QString text = cause;
    if (!advice.isEmpty())
        text += QStringLiteral(".\n") + advice;
    if (!detail.isEmpty())
        text += QStringLiteral("\nKomunikat systemu: ") + detail;
    // The heads hold Polish letters, read as UTF-8. Both arguments are put in by one arg call, in
    // one pass, so a "%" inside the path is not taken for a placeholder.
    return QString::fromUtf8(head(action)).arg(QDir::toNativeSeparators(path), text);
}

} // namespace

// Several codes share one problem: EFBIG (file too large) and EDQUOT (quota) are told as a full
// disk, and ENODEV and ENXIO as something missing. EDQUOT, ETXTBSY and ELOOP are guarded because
// not every system defines them. Any code not listed falls to Other, which is then worded with the
// system's own text.
FileProblem fileProblemFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return FileProblem::NoPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return FileProblem::NotFound;
    case EISDIR:
        return FileProblem::Folder;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileProblem::DiskFull;
    case EROFS:
        return FileProblem::ReadOnlyDisk;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return FileProblem::InUse;
    case EIO:
        return FileProblem::IoError;
    case ENAMETOOLONG:
        return FileProblem::NameTooLong;
    case ENOTDIR:
    // Making a folder where a file of that name stands.
    case EEXIST:
        return FileProblem::PathNotFolder;
#ifdef ELOOP
    case ELOOP:
        return FileProblem::LinkLoop;
#endif
    default:
        return FileProblem::Other;
    }
}

// This mirrors the errno mapping for Windows' codes. InvalidName comes only from this mapping,
// while Folder, ReadOnlyFile and LinkLoop never come from it. Hardware, media and network faults
// are all told as IoError.
FileProblem fileProblemFromWindowsError(quint32 error) {
    switch (error) {
    case win::AccessDenied:
    case win::CantAccessFile:
        return FileProblem::NoPermission;
    case win::FileNotFound:
    case win::PathNotFound:
    case win::InvalidDrive:
    case win::BadNetPath:
    case win::BadNetName:
        return FileProblem::NotFound;
    case win::DiskFull:
    case win::HandleDiskFull:
    case win::DiskQuotaExceeded:
        return FileProblem::DiskFull;
    case win::WriteProtect:
        return FileProblem::ReadOnlyDisk;
    case win::SharingViolation:
    case win::LockViolation:
    case win::UserMappedFile:
        return FileProblem::InUse;
    case win::NotReady:
    case win::Crc:
    case win::Seek:
    case win::SectorNotFound:
    case win::WriteFault:
    case win::ReadFault:
    case win::GenFailure:
    case win::UnexpectedNetError:
    case win::IoDevice:
    case win::FileCorrupt:
        return FileProblem::IoError;
    case win::FilenameTooLong:
        return FileProblem::NameTooLong;
    case win::InvalidName:
        return FileProblem::InvalidName;
    case win::NotADirectory:
    // Making a folder where a file of that name stands.
    case win::FileExists:
    case win::AlreadyExists:
        return FileProblem::PathNotFolder;
    default:
        return FileProblem::Other;
    }
}

// For Other, the system's text (or "nieznany błąd systemu" when it is empty) is the whole cause,
// with no advice and no detail line, so that text is not shown twice. Any other problem gets its
// worded cause and advice, and the system's text follows as the detail only when it is not empty.
QString fileFailureMessage(FileAction action, const QString& path, FileProblem problem,
                           const QString& systemText) {
    if (problem == FileProblem::Other)
        return message(action, path,
                       systemText.isEmpty() ? QStringLiteral("nieznany błąd systemu") : systemText, {}, {});
    const Words said = words(problem, action);
    return message(action, path, said.cause, said.advice, systemText);
}

// The caller's own cause and advice are used as they stand, with no system detail. throwIrregular
// uses this for something other than a regular file standing at the path, a case that has no
// FileProblem of its own.
QString fileRefusalMessage(FileAction action, const QString& path, const QString& cause,
                           const QString& advice) {
    return message(action, path, cause, advice, {});
}
