/*
 * Changes nothing on POSIX: the flags come back as given.
 */
#include "system/Console.h"

unsigned long WithoutConsoleWindow(unsigned long creationFlags)
{
    return creationFlags;
}

void LeaveOwnConsole() {}
