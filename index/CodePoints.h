#pragma once
// Code points of the UTF-8 text the index's normaliser writes.

#include <unicode/utf8.h>

#include <cstdint>
#include <string>

// The next code point of valid UTF-8 (text the normaliser wrote).
inline char32_t NextCodePoint(const char *&at)
{
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT_UNSAFE(at, offset, c);
    at += offset;
    return static_cast<char32_t>(c);
}

inline std::string Utf8(char32_t c)
{
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    return std::string(bytes, static_cast<std::size_t>(length));
}
