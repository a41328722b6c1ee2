#pragma once
// Whether the program's messages go to a terminal, where a progress bar
// may redraw itself on one line.

// Whether standard error is a terminal.
bool ErrorsGoToTerminal();
