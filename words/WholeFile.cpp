#include "words/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>

namespace {

std::runtime_error WriteFailed(const std::string &what, const std::string &path)
{
    std::string why = what;
    why += " could not be written to ";
    why += path;
    why += ": ";
    why += std::strerror(errno);
    return std::runtime_error(why);
}

} // namespace

TWholeFileOut::TWholeFileOut(std::string path, std::string what)
    : path_(std::move(path)), part_(path_ + ".part"), what_(std::move(what))
{
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw WriteFailed(what_, part_);
}

TWholeFileOut::~TWholeFileOut()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(part_.c_str());
    }
}

void TWholeFileOut::Write(const void *bytes, std::size_t size)
{
    buffer_.append(static_cast<const char *>(bytes), size);
    written_ += size;
    if (buffer_.size() >= (1 << 20))
        Flush();
}

void TWholeFileOut::Align()
{
    static constexpr char Zeros[8] = {};
    if (written_ % 8)
        Write(Zeros, 8 - written_ % 8);
}

void TWholeFileOut::Flush()
{
    for (std::size_t done = 0; done < buffer_.size();) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailed(what_, path_);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TWholeFileOut::Finish()
{
    Flush();
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        ::unlink(part_.c_str());
        throw WriteFailed(what_, path_);
    }
    fd_ = -1;
    if (std::rename(part_.c_str(), path_.c_str()) != 0) {
        const std::runtime_error failed = WriteFailed(what_, path_);
        ::unlink(part_.c_str());
        throw failed;
    }
}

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
    return data_ != nullptr;
}
