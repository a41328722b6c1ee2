/*
 * Reads a file's status by path, by link or from an open TFile, and turns the system's record into
 * a TFileStatus in one place. A failed call gives nothing, with the reason in errno.
 */
#include "system/FileStatus.h"

#include "system/File.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileStatus From(const struct stat &st)
{
    TFileStatus status;
    status.regular = S_ISREG(st.st_mode);
    status.folder = S_ISDIR(st.st_mode);
    status.link = S_ISLNK(st.st_mode);
    status.size = static_cast<long long>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the disk's block size: 8 are 4096 bytes. A
    // sparse file can have fewer than its size.
    status.bytesOnDisk = static_cast<long long>(st.st_blocks) * 512;
    status.modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
    status.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    status.identity = st.st_ino;
    status.device = st.st_dev;
    status.owner = st.st_uid;
    status.permissions = st.st_mode & 07777;
    return status;
}

} // namespace

std::optional<TFileStatus> StatusOf(const std::string &path)
{
    // stat follows links, so link is false in this result; LinkStatusOf describes the link itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return From(st);
}

std::optional<TFileStatus> LinkStatusOf(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return From(st);
}

bool Exists(const std::string &path)
{
    // A link whose target is gone counts as missing.
    return ::access(path.c_str(), F_OK) == 0;
}

bool MayRead(const std::string &path, bool folder)
{
    // A folder also needs the search right, or the files in it could not be reached.
    return ::access(path.c_str(), R_OK | (folder ? X_OK : 0)) == 0;
}

std::optional<TFileStatus> TFile::Status() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return std::nullopt;
    return From(st);
}
