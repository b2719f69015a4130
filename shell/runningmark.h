#pragma once

#include <cstdint>

// The console's mark, for as long as it runs, that a console runs on this PC; and the question
// whether one does, asked as those who look for the mark ask it.
//
// On Windows it is a named mutex in the global namespace, so that it is seen from every session of
// the PC (a console another user runs after a switch of users, or over Remote Desktop, counts too).
// The installer and the uninstaller look for it before they replace or remove the program's
// files: Windows does not let them touch the files of a running program, and without the mark
// they would leave an old console among new files (packaging/windows/czasomir.nsi). Any user may
// open it to wait on it, so a console that another user started first does not keep a second one
// from holding it too.
//
// On Linux it is a shared lock (flock) on the file czasomir-console.mark in the temporary folder
// ($TMPDIR, else /tmp). The file stays when the last console ends; only the lock tells. A package
// manager replaces the files of a running program without harm, so nothing there asks yet; the
// mark is there for whatever will (a maintainer script, a second tool).
//
// On both, every console, installed or portable, holds it; two consoles hold it together, and it
// is gone with the last of them, however it ended (the system closes a process's handles and
// files, and with them the mutex and the lock).
class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // Whether any console on this PC holds the mark now, this process's included.
    static bool consoleRuns();

private:
    std::intptr_t handle_ = -1; // the mutex's handle or the file's descriptor; -1 without a mark
};

// The mutex's name, the same in every version of the program; scripts/windows-installer.sh hands
// it from here to the installer's script.
inline constexpr wchar_t RunningMarkName[] = L"Global\\Czasomir.Console.4d020ef6-9f9e-45ff-b6b0-8d315c18c1a4";
