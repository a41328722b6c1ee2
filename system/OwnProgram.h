#pragma once
// The program's own file: to start the program again as a child of its
// own, and to find what is installed beside it.

#include <filesystem>
#include <string>

// A path that starts this very program, the file it was started from even
// when that has been replaced or removed since.
std::string OwnProgram();
// The folder the program's file is in; empty when it cannot be told.
std::filesystem::path OwnProgramFolder();
