#include "system/DiskSpace.h"

#include "system/windows/Win32.h"

long long FreeBytes(const std::string &path)
{
    // What this user may still write (quotas counted), as statvfs's
    // blocks available to the unprivileged are.
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(Wide(path).c_str(), &available, nullptr, nullptr))
        return -1;
    return static_cast<long long>(available.QuadPart);
}
