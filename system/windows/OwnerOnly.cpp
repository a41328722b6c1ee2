#include "system/OwnerOnly.h"

#include "system/CurrentUser.h"
#include "system/File.h"
#include "system/windows/Win32.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Owner-only is an access list that lets the user alone in, set protected
// so that nothing above it adds anyone (the folder's inherited by what it
// holds); the check asks the same of a file's list.

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

// A handle on a folder that may change its access list.
HANDLE OpenFolderHandle(const std::string &folder)
{
    return ::CreateFileW(Wide(folder).c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

void CreateOwnerOnlyFromNowOn()
{
    // What the program makes in its own folders takes their access list,
    // which lets the user alone in: nothing to set for the process.
}

bool IsOwnerOnly(const TFileStatus &status)
{
    return status.owner == EffectiveUserId() && (status.permissions & 077) == 0;
}

void MakeOwnerOnlyFolder(const std::string &folder)
{
    const std::size_t slash = folder.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0 && folder[slash - 1] != ':') {
        const std::string parent = folder.substr(0, slash);
        if (!Exists(parent))
            MakeOwnerOnlyFolder(parent);
    }
    if (!::CreateDirectoryW(Wide(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        FailWith(::GetLastError());
        Fail("cannot make the folder " + folder);
    }
    const std::optional<TFileStatus> status = LinkStatusOf(folder);
    if (!status || !status->folder || status->link)
        Fail(folder + " is not a folder");
    if (status->owner != EffectiveUserId()) {
        errno = 0;
        Fail(folder + " belongs to another user");
    }
    if ((status->permissions & 077) == 0)
        return;
    const HANDLE handle = OpenFolderHandle(folder);
    if (handle == INVALID_HANDLE_VALUE) {
        FailWith(::GetLastError());
        Fail("cannot make " + folder + " private");
    }
    const bool kept = KeepForUserAlone(handle, true);
    ::CloseHandle(handle);
    // Looked at again: a system that takes the list without keeping it
    // (Wine on a file system without extended attributes, where the POSIX
    // mode bits say who may read) has not made it private.
    const std::optional<TFileStatus> made = kept ? LinkStatusOf(folder) : std::nullopt;
    if (!made || (made->permissions & 077) != 0) {
        if (kept)
            errno = EACCES;
        Fail("cannot make " + folder + " private");
    }
}

bool WriteOwnerOnlyFile(const std::string &path, const std::string &bytes)
{
    const TFile file = TFile::Open(path, TFile::WriteOnly | TFile::Create | TFile::Truncate | TFile::NoFollow);
    return file.IsOpen() && file.MakeOwnerOnly() && file.WriteAll(bytes.data(), bytes.size());
}

TPlaced PlaceOwnerOnlyFile(std::string temporary, const std::string &path, const std::string &bytes)
{
    TFile file = TFile::CreateTemporary(temporary);
    if (!file.IsOpen())
        return TPlaced::NotWritten;
    const bool written = file.MakeOwnerOnly() && file.WriteAll(bytes.data(), bytes.size()) && file.Sync();
    const int why = errno;
    file.Close();
    errno = why;
    // Moved to its name only where no file has it: of two writers, one wins.
    bool moved = false;
    DWORD moveError = ERROR_SUCCESS;
    if (written) {
        moved = ::MoveFileExW(Wide(temporary).c_str(), Wide(path).c_str(), MOVEFILE_WRITE_THROUGH);
        moveError = moved ? ERROR_SUCCESS : ::GetLastError();
    }
    if (!moved)
        ::DeleteFileW(Wide(temporary).c_str());
    if (!written)
        return TPlaced::NotWritten;
    if (moved)
        return TPlaced::Placed;
    FailWith(moveError);
    return moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS ? TPlaced::NameTaken
                                                                               : TPlaced::NotPlaced;
}
