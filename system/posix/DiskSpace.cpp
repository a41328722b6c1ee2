#include "system/DiskSpace.h"

#include <sys/statvfs.h>

// Counts the blocks open to unprivileged users, in f_frsize units; -1 on failure.
long long FreeBytes(const std::string &path)
{
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) != 0)
        return -1;
    return static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
}
