#pragma once
// A folder and all it holds removed, each name once. std::filesystem's
// remove_all, as MinGW's library builds it, tries again for ever a name the
// system will not remove yet (on Windows, a folder whose file another
// process still maps): a leftover is left for a later run instead.

#include <filesystem>

// Removes path (a file, or a folder with everything below it) as far as
// the system lets; true when nothing of it is left.
bool RemoveTree(const std::filesystem::path &path);
