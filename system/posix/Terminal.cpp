/*
 * Asks isatty about standard error; a file or pipe gives false.
 */
#include "system/Terminal.h"

#include <unistd.h>

bool ErrorsGoToTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}
