/*
 * Builds and reads a flat byte block of path and value entries. The writer sets the entries one
 * after another with no index, so a query walks from the start and steps over each entry ahead of
 * the one it wants. That walk checks every read against the block's size, and a block cut short
 * ends the search with false.
 */
#include "platform/VersionInfo.h"

#include <cstring>

namespace {

void PutU16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads little-endian integers from a block without ever passing its end.
class Reader {
public:
    Reader(const unsigned char *data, std::uint32_t size) : data_(data), size_(size) {}
    bool U16(std::uint16_t &v) { return Get(2, v); }
    bool U32(std::uint32_t &v) { return Get(4, v); }
    bool Skip(std::uint32_t n, const unsigned char **at)
    {
        // pos_ never exceeds size_, so this subtraction cannot wrap; pos_ + n could, with a length
        // such as 0xFFFFFFFF read from the block.
        if (size_ - pos_ < n)
            return false;
        *at = data_ + pos_;
        pos_ += n;
        return true;
    }

private:
    template <typename T> bool Get(std::uint32_t n, T &v)
    {
        if (size_ - pos_ < n)
            return false;
        v = 0;
        // Byte i lands at bit 8 * i: the bytes 34 12 give 0x34, then 0x1234.
        for (std::uint32_t i = 0; i < n; ++i)
            v = static_cast<T>(v | static_cast<T>(data_[pos_ + i]) << (8 * i));
        pos_ += n;
        return true;
    }
    const unsigned char *data_;
    std::uint32_t size_;
    std::uint32_t pos_ = 0;
};

} // namespace

std::string MakeVersionBlock(const VersionEntries &entries)
{
    // A single entry ("A", "xyz") takes 4 bytes of count and 2 + 1 + 4 + 3 of entry, 14 in all.
    std::string out;
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto &[path, value] : entries) {
        PutU16(out, static_cast<std::uint16_t>(path.size()));
        out += path;
        PutU32(out, static_cast<std::uint32_t>(value.size()));
        out += value;
    }
    return out;
}

std::uint32_t GetFileVersionInfoSize(std::string_view resource)
{
    return static_cast<std::uint32_t>(resource.size());
}

bool GetFileVersionInfo(std::string_view resource, std::uint32_t size, void *buffer)
{
    if (resource.empty() || size < resource.size())
        return false;
    std::memcpy(buffer, resource.data(), resource.size());
    return true;
}

// The value is not copied: *value points into block and is good only as long as block is. With
// duplicate paths the first entry wins.
bool VerQueryValue(const void *block, std::uint32_t blockSize, std::string_view path, const void **value,
                   std::uint32_t *length)
{
    *value = nullptr;
    *length = 0;
    Reader in(static_cast<const unsigned char *>(block), blockSize);
    std::uint32_t count = 0;
    if (!in.U32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t pathLen = 0;
        std::uint32_t valueLen = 0;
        const unsigned char *pathAt = nullptr;
        const unsigned char *valueAt = nullptr;
        if (!in.U16(pathLen) || !in.Skip(pathLen, &pathAt) || !in.U32(valueLen) || !in.Skip(valueLen, &valueAt))
            return false;
        if (std::string_view(reinterpret_cast<const char *>(pathAt), pathLen) == path) {
            *value = valueAt;
            *length = valueLen;
            return true;
        }
    }
    return false;
}
