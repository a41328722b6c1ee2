#pragma once
// The code page's tables, read once off ICU's "windows-31j" converter and
// kept for the program's life. Conversions then cost a table look-up per
// character rather than a trip through the converter, which matters for
// whole pages of text. Private to the code page routines.

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cp932::tables {

struct TConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

// A converter set up as the program converts: '?' for what the code page
// cannot hold, U+FFFD for bytes that are no character.
TConverterPtr OpenConverter();

struct TDecodeTables {
    std::array<bool, 256> lead{};       // starts a double-byte character
    std::array<bool, 256> trail{};      // may follow a lead byte
    std::array<char16_t, 256> single{}; // a byte standing alone
    std::vector<char16_t> pair;         // [lead << 8 | trail]; 0: no character together
};

// Built on first use.
const TDecodeTables &Decoding();

// In the encoding table: the unit is left out altogether. The converter
// drops invisible formatting characters it cannot encode (soft hyphen,
// zero-width joiners and the like) rather than writing '?' for them. No
// character encodes as FF FF, 0xFF being no lead byte.
constexpr std::uint16_t Nothing = 0xFFFF;

// What each UTF-16 unit encodes to: a byte below 0x100, else lead << 8 |
// trail, or Nothing. Built on the first encoding rather than with the
// decoding tables: asking the converter about every unit takes a few
// milliseconds, and a window that only shows text never needs it.
const std::vector<std::uint16_t> &Encoding();

} // namespace cp932::tables
