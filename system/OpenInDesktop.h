#pragma once
// A file opened as the desktop opens it when the user does: a page in the
// user's web browser. POSIX desktops: xdg-open; Windows: the shell, which
// opens it with the program the user chose for its kind.

#include <string>

// Opens the file, returning once the desktop has taken it on (so that the
// program may end right after); nothing is said when it cannot.
void OpenInDesktop(const std::string &file);
