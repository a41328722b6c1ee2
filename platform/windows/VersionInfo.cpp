// The version block on Windows is the program's own version resource
// (res/windows/HitTally.rc.in), read with the system's three calls: the
// "resource" named is the program's file.
#include "platform/VersionInfo.h"

#include <windows.h>

#include <string>

// The system's headers name its wide calls after the program's own.
#undef GetFileVersionInfo
#undef GetFileVersionInfoSize
#undef VerQueryValue

namespace {

std::wstring Wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace

std::string_view OwnVersionResource()
{
    static const std::string path = [] {
        std::wstring wide(32768, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        wide.resize(length);
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                               nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                              nullptr);
        return utf8;
    }();
    return path;
}

std::uint32_t GetFileVersionInfoSize(std::string_view resource)
{
    if (resource.empty())
        return 0;
    DWORD ignored = 0;
    return ::GetFileVersionInfoSizeW(Wide(resource).c_str(), &ignored);
}

bool GetFileVersionInfo(std::string_view resource, std::uint32_t size, void *buffer)
{
    return !resource.empty() && ::GetFileVersionInfoW(Wide(resource).c_str(), 0, size, buffer);
}

bool VerQueryValue(const void *block, std::uint32_t, std::string_view path, const void **value,
                   std::uint32_t *length)
{
    *value = nullptr;
    *length = 0;
    // The values in the code page of the table they are in, as the
    // program's text is.
    void *found = nullptr;
    UINT size = 0;
    const std::string query(path);
    if (!::VerQueryValueA(block, query.c_str(), &found, &size) || !found)
        return false;
    *value = found;
    *length = size;
    return true;
}
