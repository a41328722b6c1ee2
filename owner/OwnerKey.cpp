#include "owner/OwnerKey.h"

#include "system/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t KeyBytes = 32;

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

// The folder exists, is a folder of ours and nobody else's (0700).
void MakePrivateFolder(const std::string &folder)
{
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The parents as any folder of the user's: made when missing.
        const std::string parent = folder.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0)
            MakePrivateFolder(parent);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("cannot make the folder " + folder);
    struct stat st {};
    errno = 0;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail(folder + " is not a folder");
    if (st.st_uid != ::geteuid()) {
        errno = 0;
        Fail(folder + " belongs to another user");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        Fail("cannot make " + folder + " private");
}

// The file's text when it is a regular file of ours that only we can read.
bool ReadPrivateFile(const std::string &path, std::string &text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
                st.st_size == static_cast<off_t>(2 * KeyBytes);
    if (good) {
        text.assign(2 * KeyBytes, '\0');
        good = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    ::close(fd);
    return good;
}

} // namespace

std::string OwnerKeyFolder()
{
    if (const std::string runtime = RuntimeFolder(); !runtime.empty())
        return runtime + "/hittally";
    return ConfigFolder(THomeValue::AbsoluteOnly) + "/hittally";
}

std::string OwnerKeyFile()
{
    return OwnerKeyFolder() + "/service-key";
}

std::string RandomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("no random numbers");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes);
    for (const char c : raw) {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::string ReadOwnerKey()
{
    std::string key;
    return ReadPrivateFile(OwnerKeyFile(), key) ? key : std::string();
}

std::string LoadOrMakeOwnerKey()
{
    const std::string folder = OwnerKeyFolder();
    MakePrivateFolder(folder);
    const std::string path = OwnerKeyFile();
    std::string key;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ReadPrivateFile(path, key))
            return key;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            // There, but not ours alone or not a key: a new one replaces it.
            if (::unlink(path.c_str()) != 0)
                Fail("cannot replace " + path);
        }
        // Written whole under another name, then linked in place in one
        // step: a reader never sees half a key, and of two services
        // starting at once one key wins and both use it.
        std::string temporary = folder + "/.service-key-XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
            Fail("cannot write a key in " + folder);
        std::string fresh = RandomHex(KeyBytes);
        const bool written = ::fchmod(fd, 0600) == 0 &&
                             ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                             ::fsync(fd) == 0;
        ::close(fd);
        const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
        ::unlink(temporary.c_str());
        if (!written)
            Fail("cannot write a key in " + folder);
        if (linked)
            return fresh;
        if (errno != EEXIST)
            Fail("cannot write " + path);
    }
    errno = 0;
    Fail("cannot make a key in " + folder);
}

bool IsOwnerKey(std::string_view offered, std::string_view key)
{
    if (key.empty() || offered.size() != key.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        differ |= static_cast<unsigned char>(offered[i] ^ key[i]);
    return differ == 0;
}
