/*
 * Makes folders and files that only the effective user can use. Folder failures are thrown with
 * the reason from errno, while the file functions return a result and leave errno for the caller.
 */
#include "system/OwnerOnly.h"

#include "system/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    // An errno of 0 adds no reason, so callers clear it where the failure is their own finding.
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

} // namespace

void CreateOwnerOnlyFromNowOn()
{
    ::umask(077);
}

bool IsOwnerOnly(const TFileStatus &status)
{
    return status.owner == ::geteuid() && (status.permissions & 077) == 0;
}

void MakeOwnerOnlyFolder(const std::string &folder)
{
    // For "/a/b/c" the parent is "/a/b", and the recursion ends at the first parent that exists; a
    // slash at 0 is the root. Parents made here are owner-only too.
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The parents as any folder of the user's: made when missing.
        const std::string parent = folder.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0)
            MakeOwnerOnlyFolder(parent);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("cannot make the folder " + folder);
    struct stat st {};
    errno = 0;
    // mkdir also passes over an existing name, so what stands there is checked. lstat refuses a
    // link to a folder, though parents may be links.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail(folder + " is not a folder");
    if (st.st_uid != ::geteuid()) {
        errno = 0;
        Fail(folder + " belongs to another user");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        Fail("cannot make " + folder + " private");
}

bool WriteOwnerOnlyFile(const std::string &path, const std::string &bytes)
{
    const TFile file = TFile::Open(path, TFile::WriteOnly | TFile::Create | TFile::Truncate | TFile::NoFollow);
    // The permissions are narrowed before any byte goes in, since an existing file kept its old
    // ones on opening. A short write counts as failure.
    return file.IsOpen() && file.MakeOwnerOnly() &&
           ::write(file.Descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TPlaced PlaceOwnerOnlyFile(std::string temporary, const std::string &path, const std::string &bytes)
{
    TFile file = TFile::CreateTemporary(temporary);
    if (!file.IsOpen())
        return TPlaced::NotWritten;
    // The bytes are synced before the file gets its final name, so a reader of path does not find
    // it half written.
    const bool written = file.MakeOwnerOnly() &&
                         ::write(file.Descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         file.Sync();
    const int why = errno;
    file.Close();
    errno = why;
    // link refuses a name already taken, where a rename would replace it. Both names must be on
    // one file system.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkWhy = errno;
    ::unlink(temporary.c_str());
    errno = linkWhy;
    if (!written)
        return TPlaced::NotWritten;
    if (linked)
        return TPlaced::Placed;
    return errno == EEXIST ? TPlaced::NameTaken : TPlaced::NotPlaced;
}
