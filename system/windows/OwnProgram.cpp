/*
 * Finds the running program's path, in UTF-8, and the folder it lies in.
 */
#include "system/OwnProgram.h"

#include "system/windows/Win32.h"

std::string OwnProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length that fills the buffer means a cut path: 260 characters are tried, then 520.
        if (length < path.size()) {
            path.resize(length);
            return Utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path OwnProgramFolder()
{
    return std::filesystem::path(Wide(OwnProgram())).parent_path();
}
