// Holds the desktop of the tests' Wine session (tests/wine/wine.sh starts it and ends the session
// with it). Wine starts the desktop's process (explorer) for the first program that asks for the
// desktop, and that process keeps the asking program's error output open until it ends, one
// second after the desktop's last program; a test that started it would keep CTest waiting for
// its output to close. Started first, with the session's log for its output, and running for the
// whole session, this program is the one that starts it.
#include <windows.h>

#include <cstdio>

int main() {
    GetDesktopWindow();
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
}
