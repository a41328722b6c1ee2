/*
 * Sorts errno values into kinds; a used-up quota or the file size limit counts as DiskFull.
 */
#include "system/FileError.h"

#include <cerrno>

int LastFileError()
{
    return errno;
}

TFileErrorKind FileErrorKind(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return TFileErrorKind::Denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TFileErrorKind::DiskFull;
    default:
        return TFileErrorKind::Other;
    }
}
