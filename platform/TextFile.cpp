/*
 * Writes a file through a temporary one beside it, so the target keeps its old content until Close
 * renames the finished file over it. Rewrite must come first, as it opens the temporary file;
 * WriteSlow and Flush then write to it, repeating short or interrupted writes. Discard, run by the
 * destructor, by Rewrite and after a failed close or rename, removes what was not finished.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString IOErrorMessage(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("ファイルへのアクセスが拒否されました");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("ディスクがいっぱいです");
    default:
        return QStringLiteral("I/O エラー (%1)").arg(error);
    }
}

void ThrowIOError(int error)
{
    throw TIOError(error, IOErrorMessage(error).toStdString());
}

TTextFile::TTextFile(std::string path)
    : path_(std::move(path)), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize))
{
}

TTextFile::~TTextFile()
{
    Discard();
}

void TTextFile::Rewrite()
{
    Discard();
    const auto slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    // In the target's folder, because rename cannot cross file systems: "a/b.txt" gives
    // "a/.b.txt.XXXXXX", whose X's mkstemp fills in.
    std::string pattern = folder + "/." + path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        ThrowIOError(errno);
    fd_ = fd;
    tempPath_ = pattern;
    // mkstemp makes the file private; give it the permissions any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

void TTextFile::WriteSlow(std::string_view text)
{
    // Earlier bytes go out first to keep the order, which also leaves the whole buffer free for
    // this text.
    Flush();
    if (text.size() <= BufferSize) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
        return;
    }
    // Larger than the whole buffer: straight to the file.
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowIOError(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TTextFile::Flush()
{
    if (fd_ < 0)
        ThrowIOError(EBADF);
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowIOError(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

void TTextFile::Close()
{
    Flush();
    const int fd = fd_;
    // Forgotten before the close, so that Discard cannot close the same descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        Discard();
        ThrowIOError(error);
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        // Saved because the unlink in Discard can overwrite errno.
        const int error = errno;
        Discard();
        ThrowIOError(error);
    }
    tempPath_.clear();
}

void TTextFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    used_ = 0;
}
