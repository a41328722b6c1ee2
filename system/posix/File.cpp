/*
 * Wraps a POSIX file descriptor in an object that owns it, and adds a few calls on streams and
 * names. A TFile is made by one of the opening functions, can be moved but leaves -1 behind, and
 * closes its descriptor when destroyed. Failures come back as results, with the reason in errno.
 */
#include "system/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

TFile::~TFile()
{
    if (fd_ >= 0) {
        const int saved = errno; // what a failure before said stays said
        ::close(fd_);
        errno = saved;
    }
}

TFile::TFile(TFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFile &TFile::operator=(TFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TFile TFile::Open(const std::string &path, unsigned how)
{
    int flags = O_CLOEXEC;
    // ReadWrite wins over WriteOnly, and with neither the file is opened for reading.
    flags |= (how & ReadWrite) ? O_RDWR : (how & WriteOnly) ? O_WRONLY : O_RDONLY;
    if (how & Create)
        flags |= O_CREAT;
    if (how & Truncate)
        flags |= O_TRUNC;
    if (how & NoFollow)
        flags |= O_NOFOLLOW;
    // The mode counts only for a file made here, less the umask; an existing file keeps its
    // permissions.
    return TFile(::open(path.c_str(), flags, 0600));
}

TFile TFile::OpenFolder(const std::string &path)
{
    return TFile(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TFile TFile::CreateTemporary(std::string &pattern)
{
    // mkstemp writes the name it chose over the XXXXXX that must end pattern, so the caller finds
    // it there.
    return TFile(::mkstemp(pattern.data()));
}

long long TFile::Read(void *bytes, std::size_t size) const
{
    for (;;) {
        const ssize_t got = ::read(fd_, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

long long TFile::ReadAt(void *bytes, std::size_t size, long long offset) const
{
    // Leaves the file's position as it was, and unlike Read does not retry when interrupted.
    return ::pread(fd_, bytes, size, static_cast<off_t>(offset));
}

bool TFile::WriteAll(const void *bytes, std::size_t size) const
{
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd_, at, size);
        if (n < 0) {
            // Nothing was written in this call, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TFile::Resize(long long size) const
{
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool TFile::SeekTo(long long offset) const
{
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool TFile::Sync() const
{
    return ::fsync(fd_) == 0;
}

bool TFile::PermitAsNewFile() const
{
    // The umask can only be read by setting it, hence the second call that puts it back. With a
    // mask of 022 the file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd_, 0666 & ~mask) == 0;
}

bool TFile::MakeOwnerOnly() const
{
    return ::fchmod(fd_, 0600) == 0;
}

TFile::TLock TFile::LockExclusive(bool wait) const
{
    if (fd_ >= 0 && ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
        return TLock::Held;
    // Only a try that does not wait can find the lock held elsewhere; a wait cut short by a signal
    // is Failed.
    return !wait && errno == EWOULDBLOCK ? TLock::HeldElsewhere : TLock::Failed;
}

bool TFile::Close()
{
    // The descriptor is given up before closing, so even when close fails the destructor does not
    // close the number again.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
}

std::FILE *OpenStream(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

bool SyncStream(std::FILE *stream)
{
    return ::fsync(::fileno(stream)) == 0;
}

bool AddName(const std::string &existing, const std::string &name)
{
    // link fails when name exists, whereas RenameOver replaces what is there.
    return ::link(existing.c_str(), name.c_str()) == 0;
}

bool RemoveFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0;
}

bool RenameOver(const std::string &from, const std::string &to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

const char *NullDevicePath()
{
    return "/dev/null";
}
