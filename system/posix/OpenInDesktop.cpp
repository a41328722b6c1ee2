/*
 * Hands a file to xdg-open as one argument, without a shell, and waits for it to end.
 */
#include "system/OpenInDesktop.h"

#include "system/ChildProcess.h"

void OpenInDesktop(const std::string &file)
{
    TChildOptions options;
    options.argv = {"xdg-open", file};
    options.searchPath = true;
    TChildProcess opener;
    if (opener.Start(options))
        opener.Wait(true);
}
