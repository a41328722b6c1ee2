#include "system/FileError.h"

#include "system/windows/Win32.h"

#include <cerrno>
#include <cstdlib>

int LastFileError()
{
    // The system's own error behind the last failure, which the room's
    // calls and the C library's keep beside errno; errno itself where the
    // system gave none.
    return _doserrno != 0 ? static_cast<int>(_doserrno) : errno;
}

TFileErrorKind FileErrorKind(int error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return TFileErrorKind::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return TFileErrorKind::DiskFull;
    default:
        return TFileErrorKind::Other;
    }
}
