#include "owner/OwnerKey.h"

#include "system/File.h"
#include "system/FileStatus.h"
#include "system/OwnerOnly.h"
#include "system/RandomBytes.h"
#include "system/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Counted before the hex: 32 bytes make 64 characters, the only file size ReadPrivateFile accepts,
// so a key followed by a newline (65) is refused.
constexpr std::size_t KeyBytes = 32;

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

// The file's text when it is a regular file of ours that only we can read.
bool ReadPrivateFile(const std::string &path, std::string &text)
{
    const TFile file = TFile::Open(path, TFile::ReadOnly | TFile::NoFollow);
    if (!file.IsOpen())
        return false;
    const std::optional<TFileStatus> st = file.Status();
    bool good = st && st->regular && IsOwnerOnly(*st) && st->size == 2 * static_cast<long long>(KeyBytes);
    if (good) {
        text.assign(2 * KeyBytes, '\0');
        good = file.Read(text.data(), text.size()) == static_cast<long long>(text.size());
    }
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
    if (!FillRandom(raw.data(), bytes))
        Fail("no random numbers");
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
    MakeOwnerOnlyFolder(folder);
    const std::string path = OwnerKeyFile();
    std::string key;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ReadPrivateFile(path, key))
            return key;
        if (LinkStatusOf(path)) {
            // There, but not ours alone or not a key: a new one replaces it.
            if (!RemoveFile(path))
                Fail("cannot replace " + path);
        }
        // Written whole under another name, then linked in place in one
        // step: a reader never sees half a key, and of two services
        // starting at once one key wins and both use it.
        std::string fresh = RandomHex(KeyBytes);
        const TPlaced placed = PlaceOwnerOnlyFile(folder + "/.service-key-XXXXXX", path, fresh);
        if (placed == TPlaced::NotWritten)
            Fail("cannot write a key in " + folder);
        if (placed == TPlaced::Placed)
            return fresh;
        if (placed == TPlaced::NotPlaced)
            Fail("cannot write " + path);
    }
    errno = 0;
    Fail("cannot make a key in " + folder);
}

bool IsOwnerKey(std::string_view offered, std::string_view key)
{
    if (key.empty() || offered.size() != key.size())
        return false;
    // Differences are gathered over the whole length instead of stopping at the first, so the time
    // taken does not tell how many leading characters were right.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        differ |= static_cast<unsigned char>(offered[i] ^ key[i]);
    return differ == 0;
}
