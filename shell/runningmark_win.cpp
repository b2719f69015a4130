#include "shell/runningmark.h"

#include <windows.h>

#include <sddl.h>

namespace {

// Whoever made the mutex may do anything with it (the creator's rights, OW), the system and the
// administrators too; everyone else may wait on it (SYNCHRONIZE), which is all that opening it
// from a second console or from the installer asks for.
constexpr wchar_t MarkAccess[] = L"D:(A;;GA;;;OW)(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;WD)";

} // namespace

RunningMark::RunningMark() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(MarkAccess, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Opens the mutex when another console made it already. Without a mark the console runs all the
    // same: the mark only warns the installer, and there is nothing the operator could do about it.
    HANDLE mark = CreateMutexExW(descriptor ? &attributes : nullptr, RunningMarkName, 0, SYNCHRONIZE);
    if (descriptor)
        LocalFree(descriptor);
    if (mark)
        handle_ = reinterpret_cast<std::intptr_t>(mark);
}

RunningMark::~RunningMark() {
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// As the installer asks (packaging/windows/czasomir.nsi): the mutex opens for waiting, or it is
// there but closed to this user (another user's console, under a stricter descriptor).
bool RunningMark::consoleRuns() {
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, RunningMarkName);
    if (mark) {
        CloseHandle(mark);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}
