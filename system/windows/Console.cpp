#include "system/Console.h"

#include "system/windows/Win32.h"

#include <cstdio>

unsigned long WithoutConsoleWindow(unsigned long creationFlags)
{
    // A console of its own, never shown (CREATE_NO_WINDOW is passed over
    // beside CREATE_NEW_CONSOLE, and no console at all would give each
    // console program it starts a window again).
    return (creationFlags & ~static_cast<unsigned long>(CREATE_NEW_CONSOLE | DETACHED_PROCESS)) | CREATE_NO_WINDOW;
}

void LeaveOwnConsole()
{
    // The processes attached to the console: this one alone when the
    // console was made for it.
    DWORD processes[2] = {};
    if (::GetConsoleProcessList(processes, 2) != 1 || !::FreeConsole())
        return;
    // The standard streams still hold the console's handles, whose numbers
    // the system gives out again (a socket's, a file's): what is written
    // to them from now on goes to the null device instead.
    for (std::FILE *stream : {stdout, stderr})
        if (!std::freopen("NUL", "w", stream))
            std::clearerr(stream);
    if (!std::freopen("NUL", "r", stdin))
        std::clearerr(stdin);
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
    ::SetStdHandle(STD_INPUT_HANDLE, nullptr);
}
