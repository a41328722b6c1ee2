#include "system/Terminal.h"

#include <io.h>
#include <stdio.h>

bool ErrorsGoToTerminal()
{
    // A console, where the progress bar's carriage returns redraw a line.
    return ::_isatty(::_fileno(stderr)) != 0;
}
