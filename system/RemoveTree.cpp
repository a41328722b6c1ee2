#include "system/RemoveTree.h"

#include <vector>

bool RemoveTree(const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status))
        return true;
    // Every name below, listed before any goes; then the deepest first, so
    // that a folder is empty when its turn comes. Links to folders are
    // removed, not followed.
    std::vector<fs::path> names{path};
    if (fs::is_directory(status)) {
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path());
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        std::error_code ignored;
        fs::remove(*name, ignored);
    }
    return !fs::exists(fs::symlink_status(path, error));
}
