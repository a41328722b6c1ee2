#include "system/File.h"

#include "system/windows/Win32.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

// A file is a descriptor of the C library's, opened through the wide calls;
// each call clears the system's error first, so that LastFileError says
// what this call met.

TFile::~TFile()
{
    if (fd_ >= 0) {
        const int saved = errno;
        const unsigned long savedSystem = _doserrno;
        ::_close(fd_);
        errno = saved;
        _doserrno = savedSystem;
    }
}

TFile::TFile(TFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFile &TFile::operator=(TFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::_close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

// Opens through the system's own call, with the rights to read and change
// the file's access list beside reading and writing, then as a descriptor
// of the C library's. -1 (errno and the system's error set) when it fails.
int OpenDescriptor(const std::string &path, unsigned how, DWORD disposition)
{
    const bool writes = how & (TFile::WriteOnly | TFile::ReadWrite);
    DWORD access = READ_CONTROL | FILE_READ_ATTRIBUTES;
    access |= (how & TFile::ReadWrite) ? GENERIC_READ | GENERIC_WRITE : writes ? GENERIC_WRITE : GENERIC_READ;
    if (writes)
        access |= WRITE_DAC;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | ((how & TFile::NoFollow) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle =
        ::CreateFileW(FileName(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWith(::GetLastError());
        return -1;
    }
    if ((how & TFile::NoFollow) && disposition != CREATE_NEW) {
        // A link (a reparse point) at the path is not followed.
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(handle, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ::CloseHandle(handle);
            FailWith(ERROR_CANT_ACCESS_FILE);
            errno = ELOOP;
            return -1;
        }
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (writes ? 0 : _O_RDONLY));
    if (fd < 0)
        ::CloseHandle(handle);
    return fd;
}

} // namespace

TFile TFile::Open(const std::string &path, unsigned how)
{
    _doserrno = 0;
    const bool create = how & Create;
    const bool truncate = how & Truncate;
    const DWORD disposition = create && truncate ? CREATE_ALWAYS
                              : create           ? OPEN_ALWAYS
                              : truncate         ? TRUNCATE_EXISTING
                                                 : OPEN_EXISTING;
    return TFile(OpenDescriptor(path, how, disposition));
}

TFile TFile::OpenFolder(const std::string &path)
{
    // A folder's names reach the disk with the files they name here: there
    // is nothing of its own to sync.
    _doserrno = 0;
    const DWORD attributes = ::GetFileAttributesW(FileName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        FailWith(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY);
    return TFile();
}

TFile TFile::CreateTemporary(std::string &pattern)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    const std::size_t at = pattern.size() >= 6 ? pattern.size() - 6 : 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = at; i < pattern.size(); ++i)
            pattern[i] = Letters[device() % (sizeof Letters - 1)];
        _doserrno = 0;
        const int fd = OpenDescriptor(pattern, ReadWrite, CREATE_NEW);
        if (fd >= 0) {
            TFile file(fd);
            if (!file.MakeOwnerOnly()) {
                const int why = errno;
                const unsigned long system = _doserrno;
                file = TFile();
                ::DeleteFileW(Wide(pattern).c_str());
                errno = why;
                _doserrno = system;
                return TFile();
            }
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    return TFile();
}

long long TFile::Read(void *bytes, std::size_t size) const
{
    _doserrno = 0;
    const unsigned chunk = size > 0x40000000U ? 0x40000000U : static_cast<unsigned>(size);
    return ::_read(fd_, bytes, chunk);
}

long long TFile::ReadAt(void *bytes, std::size_t size, long long offset) const
{
    _doserrno = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
    // A read at an offset moves the position of a handle not opened for
    // overlapped reads: it is put back, for the reader that goes on from it
    // (libarchive's, after the bzip2 streams are looked for).
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        FailWith(::GetLastError());
        return -1;
    }
    const bool read = ::ReadFile(handle, bytes, chunk, &got, &at);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!read) {
        if (error == ERROR_HANDLE_EOF)
            return 0;
        FailWith(error);
        return -1;
    }
    return got;
}

bool TFile::WriteAll(const void *bytes, std::size_t size) const
{
    _doserrno = 0;
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const unsigned chunk = size > 0x40000000U ? 0x40000000U : static_cast<unsigned>(size);
        const int n = ::_write(fd_, at, chunk);
        if (n < 0)
            return false;
        if (n == 0) // nothing taken: a full disk
            return FailWith(ERROR_DISK_FULL);
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TFile::Resize(long long size) const
{
    _doserrno = 0;
    return ::_chsize_s(fd_, size) == 0;
}

bool TFile::SeekTo(long long offset) const
{
    _doserrno = 0;
    return ::_lseeki64(fd_, offset, SEEK_SET) == offset;
}

bool TFile::Sync() const
{
    _doserrno = 0;
    return ::_commit(fd_) == 0;
}

bool TFile::PermitAsNewFile() const
{
    // A new file takes its folder's access list: what a temporary file
    // was given instead goes back to that.
    _doserrno = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    ACL empty{};
    if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION))
        return FailWith(::GetLastError());
    const DWORD error =
        ::SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, &empty, nullptr);
    return error == ERROR_SUCCESS || FailWith(error);
}

bool TFile::MakeOwnerOnly() const
{
    _doserrno = 0;
    return KeepForUserAlone(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), false);
}

TFile::TLock TFile::LockExclusive(bool wait) const
{
    _doserrno = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (fd_ >= 0 && ::LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole))
        return TLock::Held;
    const DWORD error = ::GetLastError();
    FailWith(error);
    return !wait && error == ERROR_LOCK_VIOLATION ? TLock::HeldElsewhere : TLock::Failed;
}

bool TFile::Close()
{
    _doserrno = 0;
    const int fd = std::exchange(fd_, -1);
    return ::_close(fd) == 0;
}

std::FILE *OpenStream(const std::string &path, const char *mode)
{
    _doserrno = 0;
    return ::_wfopen(FileName(path).c_str(), Wide(mode).c_str());
}

bool SyncStream(std::FILE *stream)
{
    _doserrno = 0;
    return ::_commit(::_fileno(stream)) == 0;
}

bool AddName(const std::string &existing, const std::string &name)
{
    _doserrno = 0;
    return ::CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr) || FailWith(::GetLastError());
}

bool RemoveFile(const std::string &path)
{
    _doserrno = 0;
    return ::DeleteFileW(Wide(path).c_str()) || FailWith(::GetLastError());
}

bool RenameOver(const std::string &from, const std::string &to)
{
    _doserrno = 0;
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           FailWith(::GetLastError());
}

const char *NullDevicePath()
{
    return "NUL";
}
