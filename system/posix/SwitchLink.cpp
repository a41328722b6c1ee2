#include "system/SwitchLink.h"

#include <filesystem>

namespace fs = std::filesystem;

std::error_code SwitchLink(const std::string &link, const std::string &target)
{
    std::error_code error;
    const fs::path next = link + ".new";
    // A leftover from a switch cut short would make create_symlink fail. The rename then replaces
    // the old link in one step.
    fs::remove(next, error);
    fs::create_symlink(target, next, error);
    if (!error)
        fs::rename(next, link, error);
    return error;
}

std::string LinkTarget(const std::string &link)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
}
