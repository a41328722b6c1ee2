#include "system/OwnProgram.h"

namespace {

// The kernel's name for the running program's file.
constexpr const char *Self = "/proc/self/exe";

} // namespace

std::string OwnProgram()
{
    return Self;
}

std::filesystem::path OwnProgramFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink(Self, error).parent_path();
}
