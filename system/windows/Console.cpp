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
    // The standard streams that are the console's (not a pipe or a file the
    // starter reads, which stay as they are).
    const auto onConsole = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR;
    };
    const bool out = onConsole(STD_OUTPUT_HANDLE);
    const bool err = onConsole(STD_ERROR_HANDLE);
    const bool in = onConsole(STD_INPUT_HANDLE);
    // The processes attached to the console: this one alone when the
    // console was made for it.
    DWORD processes[2] = {};
    if (::GetConsoleProcessList(processes, 2) != 1 || !::FreeConsole())
        return;
    // Those streams still hold the console's handles, whose numbers the
    // system gives out again (a socket's, a file's): what is written to
    // them from now on goes to the null device instead.
    const auto toNull = [](std::FILE *stream, const char *mode, DWORD which) {
        if (!std::freopen("NUL", mode, stream))
            std::clearerr(stream);
        ::SetStdHandle(which, nullptr);
    };
    if (out)
        toNull(stdout, "w", STD_OUTPUT_HANDLE);
    if (err)
        toNull(stderr, "w", STD_ERROR_HANDLE);
    if (in)
        toNull(stdin, "r", STD_INPUT_HANDLE);
}
