/*
 * Keeps a link as a small file whose whole content is the target's text. SwitchLink writes a
 * sibling file, flushes it and only then renames it over the link, so a failure before the rename
 * leaves the old target readable by LinkTarget.
 */
#include "system/SwitchLink.h"

#include "system/windows/Win32.h"

namespace {

std::error_code SystemError(DWORD code)
{
    return {static_cast<int>(code), std::system_category()};
}

} // namespace

std::error_code SwitchLink(const std::string &link, const std::string &target)
{
    const std::wstring next = Wide(link + ".new");
    // CREATE_ALWAYS empties a .new file left by an earlier failure; share mode 0 makes a second
    // open fail while this one is held.
    const HANDLE file =
        ::CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return SystemError(::GetLastError());
    DWORD written = 0;
    const bool whole = ::WriteFile(file, target.data(), static_cast<DWORD>(target.size()), &written, nullptr) &&
                       written == target.size() && ::FlushFileBuffers(file);
    // Read before CloseHandle, which may change the last error.
    const DWORD why = whole ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(file);
    // A short write can end with no error code, which would otherwise be returned as success.
    if (!whole)
        return SystemError(why == ERROR_SUCCESS ? ERROR_WRITE_FAULT : why);
    if (!::MoveFileExW(next.c_str(), Wide(link).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemError(::GetLastError());
    return {};
}

std::string LinkTarget(const std::string &link)
{
    const HANDLE file = ::CreateFileW(Wide(link).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    // A generation's name is short; anything longer is no link of ours.
    char buffer[512];
    DWORD read = 0;
    // A full buffer may mean a cut name, so 511 bytes is the longest accepted.
    const bool good = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read < sizeof buffer;
    ::CloseHandle(file);
    return good ? std::string(buffer, read) : std::string();
}
