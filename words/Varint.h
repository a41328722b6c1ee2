#pragma once
// Numbers of 7 bits a byte, the high bit saying another byte follows: how
// the words and lemma files keep their streams small.

#include <cstdint>
#include <string>

inline void AppendVarint(std::string &out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Reads one number of at most 64 bits from [at, end); false, at unchanged,
// where the bytes end first or run on too long.
inline bool ReadVarint(const unsigned char *&at, const unsigned char *end, std::uint64_t &value)
{
    value = 0;
    const unsigned char *from = at;
    for (int shift = 0; from < end && shift < 64; shift += 7) {
        const unsigned char byte = *from++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            at = from;
            return true;
        }
    }
    return false;
}
