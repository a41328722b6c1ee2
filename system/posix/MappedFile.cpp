/*
 * Maps a whole file read-only into memory and unmaps it on destruction. A missing, unreadable or
 * empty file makes Open return false, as mmap takes no zero length.
 */
#include "system/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TMappedFile::~TMappedFile()
{
    if (data_)
        ::munmap(const_cast<unsigned char *>(data_), size_);
}

bool TMappedFile::Open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        void *map = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            data_ = static_cast<const unsigned char *>(map);
            size_ = static_cast<std::size_t>(status.st_size);
        }
    }
    ::close(fd);
    // The mapping outlives the closed descriptor.
    return data_ != nullptr;
}
