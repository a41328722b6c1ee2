/*
 * Reads a file's or folder's status, by path or from an open TFile, and answers whether a path
 * exists or may be read. Both ways to a status take sizes, times and identity from a handle, then
 * boil the access list down to mode bits, so that a caller such as IsOwnerOnly can test owner and
 * bits without reading the list. A path that cannot be opened is told through FailWith, except by
 * Exists, which opens nothing.
 */
#include "system/FileStatus.h"

#include "system/File.h"
#include "system/windows/Win32.h"

#include <aclapi.h>
#include <io.h>

namespace {

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
long long NanosecondsSinceEpoch(const FILETIME &time)
{
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Signed, so that a time before 1970 comes out negative. 116444736010000000 ticks are 10000000
    // past 1970, which gives 1000000000 ns, one second.
    return (static_cast<long long>(ticks) - 116444736000000000LL) * 100;
}

// The owner, and permissions as the mode bits say them: the owner's read
// and write, and the group's and others' when the access list lets anyone
// but the owner in (or the file has none, which lets everyone in). The
// system itself (LocalSystem), which may read any file whatever its list
// says, is no one else.
void OwnerAndPermissions(HANDLE handle, TFileStatus &status)
{
    // Owner and list point into the descriptor, so both are used up before it is freed. When the
    // call fails, the status keeps the owner and permissions it came with.
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    status.owner = SidText(owner);
    // No list at all lets everyone in, while a list without entries lets no one in and ends as
    // 0600.
    bool othersIn = list == nullptr;
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(list, i, &entry))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Only plain allow entries count, and whatever right they give: one that lets another user
        // merely read still makes the file 0666.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if (!::EqualSid(sid, owner) && !::IsWellKnownSid(sid, WinLocalSystemSid))
            othersIn = true;
    }
    // Masked with 077, as the owner-only check does, 0666 leaves 066 and 0600 leaves 0.
    status.permissions = othersIn ? 0666 : 0600;
    ::LocalFree(descriptor);
}

std::optional<TFileStatus> Status(const std::string &path, bool followLink)
{
    // CreateFileW opens a folder only with backup semantics; the second flag opens a link itself
    // instead of its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Asks for the attributes and the access list but not the contents, so a file the user may not
    // read can still have a status.
    const HANDLE handle =
        ::CreateFileW(FileName(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWith(::GetLastError());
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    std::optional<TFileStatus> status;
    if (::GetFileInformationByHandle(handle, &information)) {
        status.emplace();
        status->folder = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        status->link = information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        status->regular = !status->folder && !status->link;
        status->size = static_cast<long long>((static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
                                              information.nFileSizeLow);
        status->bytesOnDisk = status->size;
        status->modifiedNs = NanosecondsSinceEpoch(information.ftLastWriteTime);
        status->modifiedSeconds = status->modifiedNs / 1000000000LL;
        // The index is unique only within its volume: two statuses mean the same file when device
        // and identity both match.
        status->identity =
            (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        status->device = information.dwVolumeSerialNumber;
        OwnerAndPermissions(handle, *status);
    } else {
        // Taken before CloseHandle, which could change the last error.
        FailWith(::GetLastError());
    }
    ::CloseHandle(handle);
    return status;
}

} // namespace

std::optional<TFileStatus> StatusOf(const std::string &path)
{
    return Status(path, true);
}

std::optional<TFileStatus> LinkStatusOf(const std::string &path)
{
    return Status(path, false);
}

bool Exists(const std::string &path)
{
    // Does not follow a link, so one whose target is gone still exists. Any failure counts as
    // absence, not just a missing name.
    return ::GetFileAttributesW(FileName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MayRead(const std::string &path, bool folder)
{
    // Opening is the test itself: the system weighs the whole access list, and a file held open by
    // another without shared reading fails too.
    const DWORD flags = folder ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    const HANDLE handle =
        ::CreateFileW(FileName(path).c_str(), folder ? FILE_LIST_DIRECTORY : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FailWith(::GetLastError());
    ::CloseHandle(handle);
    return true;
}

std::optional<TFileStatus> TFile::Status() const
{
    // The handle stays the descriptor's and is not closed here. Reading the access list needs
    // READ_CONTROL, which OpenDescriptor asks for.
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information)) {
        FailWith(::GetLastError());
        return std::nullopt;
    }
    TFileStatus status;
    status.folder = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    status.link = information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    status.regular = !status.folder && !status.link;
    status.size = static_cast<long long>((static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
                                         information.nFileSizeLow);
    status.bytesOnDisk = status.size;
    status.modifiedNs = NanosecondsSinceEpoch(information.ftLastWriteTime);
    status.modifiedSeconds = status.modifiedNs / 1000000000LL;
    status.identity = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.device = information.dwVolumeSerialNumber;
    OwnerAndPermissions(handle, status);
    return status;
}
