// Windows: the facts come from GetLastError() and from the file's attributes and sharing.
#include "settings/fileaccess.h"
#include "settings/filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <windows.h>

namespace filesystem {

void clearLastError() {
    SetLastError(ERROR_SUCCESS);
}

SystemError lastError() {
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS)
        return {};
    return {static_cast<int>(code), fileProblemFromWindowsError(code),
            qt_error_string(static_cast<int>(code))};
}

std::optional<FileProblem> writeRefusal(const QString& path) {
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return FileProblem::ReadOnlyFile;
    return std::nullopt;
}

bool nameTooLong(const QString& path) {
    // NTFS, FAT32 and exFAT take names of 255 characters at most.
    constexpr qsizetype LongestName = 255;
    const QStringList names = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString& name) { return name.size() > LongestName; });
}

bool heldByAnotherProgram(const QString& path) {
    // Replacing a file needs the right to delete it, which a program that opened the file without
    // sharing deletion (as most do) withholds from everyone else while it has it open.
    const HANDLE handle = CreateFileW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace filesystem

bool fileExists(const QString& path) {
    return QFileInfo::exists(path);
}

std::optional<FileRefusal> openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    const QFileInfo info(path);
    if (info.isDir())
        return FileRefusal{FileRefusal::LookingUp, FileKind::Folder, 0, FileProblem::Folder, {}};
    if (info.exists() && !info.isFile())
        return FileRefusal{FileRefusal::LookingUp, FileKind::Other, 0, FileProblem::Other, {}};
    file.setFileName(path);
    filesystem::clearLastError();
    if (!file.open(mode.testFlag(QIODevice::WriteOnly) ? mode | QIODevice::Truncate : mode)) {
        const filesystem::SystemError error = filesystem::lastError();
        if (error.code != 0)
            return FileRefusal{FileRefusal::Opening, FileKind::Regular, error.code, error.problem,
                               error.text};
        return FileRefusal{FileRefusal::Opening, FileKind::Regular, 0, FileProblem::Other,
                           file.errorString()};
    }
    return std::nullopt;
}
