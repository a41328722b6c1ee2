#pragma once
// The console a command-line program writes to. Windows gives a console
// program a console window of its own when whatever started it has none (a
// window, a Start menu entry); a POSIX system has no such windows, and
// these leave everything as it is there.

// The creation flags (the system's) that start a console program from a
// windowed one with no console window showing: its console is made but
// never shown, and what it starts in turn shares it.
unsigned long WithoutConsoleWindow(unsigned long creationFlags);

// Lets go of the console when it is the program's own, made for it alone
// as it started, so that its window goes; a console shared with the
// command prompt the user typed the command in stays.
void LeaveOwnConsole();
