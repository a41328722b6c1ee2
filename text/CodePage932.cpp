#include "text/CodePage932.h"

#include "text/CodePage932Tables.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cp932 {
namespace {

using tables::Decoding;
using tables::Encoding;
using tables::Nothing;
using tables::TDecodeTables;

// The length of the character at index, with the tables at hand so that a
// walk over a long text asks for them once.
std::size_t CharLengthIn(const TDecodeTables &t, std::string_view text, std::size_t index)
{
    if (index + 1 < text.size() && t.lead[static_cast<unsigned char>(text[index])] &&
        t.trail[static_cast<unsigned char>(text[index + 1])])
        return 2;
    return 1;
}

// Where the run of ASCII bytes from i ends, eight bytes at a time.
std::size_t AsciiRunEnd(const unsigned char *s, std::size_t i, std::size_t n)
{
    constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
    for (std::uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, s + i, 8);
        if ((word & HighBits) != 0)
            break;
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// Whether every ASCII byte stands for itself, in both directions: then
// the markup and Latin text of a page, most of its bytes, are copied in
// runs rather than looked up one by one.
bool AsciiDecodesAsItself()
{
    static const bool same = [] {
        const TDecodeTables &t = Decoding();
        for (unsigned b = 0; b < 0x80; ++b)
            if (t.lead[b] || t.single[b] != b)
                return false;
        return true;
    }();
    return same;
}

bool AsciiEncodesAsItself()
{
    static const bool same = [] {
        const std::vector<std::uint16_t> &encode = Encoding();
        for (unsigned c = 0; c < 0x80; ++c)
            if (encode[c] != c)
                return false;
        return true;
    }();
    return same;
}

// Hands each decoded unit of text to emit, in order; runs of ASCII bytes,
// which stand for themselves, go to ascii whole.
template <typename Emit, typename Ascii> void Decode(std::string_view text, Emit emit, Ascii ascii)
{
    const TDecodeTables &t = Decoding();
    const bool runs = AsciiDecodesAsItself();
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80 && runs) {
            const std::size_t end = AsciiRunEnd(s, i, n);
            ascii(s + i, end - i);
            i = end;
            continue;
        }
        if (t.lead[b] && i + 1 < n) {
            if (const char16_t c = t.pair[static_cast<std::size_t>(b) << 8 | s[i + 1]]) {
                emit(c);
                i += 2;
                continue;
            }
        }
        emit(t.single[b]);
        ++i;
    }
}

// Appends the encoding of one unit from the table.
char *Put(char *out, std::uint16_t code)
{
    if (code < 0x100) {
        *out++ = static_cast<char>(code);
    } else if (code != Nothing) {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    return out;
}

// Appends the encoding of a character beyond the BMP: none is in the code
// page, and the converter decides between '?' and leaving it out. Rare
// enough in Japanese text to open a converter each time (one kept per
// thread would need a destructor at thread exit, which Windows runs on
// storage it has already freed).
char *PutBeyondBmp(char *out, UChar32 c)
{
    const tables::TConverterPtr conv = tables::OpenConverter();
    const UChar units[2] = {U16_LEAD(c), U16_TRAIL(c)};
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv.get());
    const int32_t n = ucnv_fromUChars(conv.get(), bytes, sizeof bytes, units, 2, &status);
    if (U_FAILURE(status) || n > 2) {
        *out++ = '?';
        return out;
    }
    for (int32_t i = 0; i < n; ++i)
        *out++ = bytes[i];
    return out;
}

} // namespace

bool IsLeadByte(unsigned char byte)
{
    return Decoding().lead[byte];
}

bool IsTrailByte(unsigned char byte)
{
    return Decoding().trail[byte];
}

std::size_t CharLength(std::string_view text, std::size_t index)
{
    return CharLengthIn(Decoding(), text, index);
}

std::size_t AnsiPos(std::string_view marker, std::string_view text)
{
    if (marker.empty())
        return 0;
    const TDecodeTables &cls = Decoding();
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t boundary = 0; // a known character start; only moves forward
    std::size_t from = 0;
    for (;;) {
        const std::size_t hit = text.find(marker, from);
        if (hit == std::string_view::npos)
            return 0;
        // A byte that is neither a lead nor a trail byte (markup, digits,
        // spaces) always stands alone, so the character walk can start right
        // after the last such byte before the hit instead of at the text's
        // start. Each stretch is looked at once, so the search stays linear.
        std::size_t walk = hit;
        while (walk > boundary && (cls.lead[byteAt(walk - 1)] || cls.trail[byteAt(walk - 1)]))
            --walk;
        while (walk < hit)
            walk += CharLengthIn(cls, text, walk);
        if (walk == hit)
            return hit + 1;
        boundary = walk;
        from = hit + 1; // the hit starts on a trail byte
    }
}

std::size_t ToUtf16(std::string_view text, char16_t *out)
{
    std::size_t o = 0;
    Decode(
        text, [&](char16_t c) { out[o++] = c; },
        [&](const unsigned char *run, std::size_t count) {
            for (std::size_t k = 0; k < count; ++k)
                out[o + k] = run[k];
            o += count;
        });
    return o;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out(text.size(), u'\0');
    out.resize(ToUtf16(text, out.data()));
    return out;
}

std::string FromUtf16(std::u16string_view text)
{
    const std::vector<std::uint16_t> &encode = Encoding();
    std::string out(text.size() * 2, '\0');
    char *o = out.data();
    const std::size_t n = text.size();
    const bool runs = AsciiEncodesAsItself();
    for (std::size_t i = 0; i < n; ++i) {
        if (runs && text[i] < 0x80) {
            // A run of ASCII units, each its own byte.
            std::size_t end = i;
            while (end < n && text[end] < 0x80)
                ++end;
            for (std::size_t k = i; k < end; ++k)
                o[k - i] = static_cast<char>(text[k]);
            o += end - i;
            i = end - 1;
            continue;
        }
        const char16_t c = text[i];
        if (U16_IS_SURROGATE(c)) {
            if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(text[i + 1])) {
                o = PutBeyondBmp(o, U16_GET_SUPPLEMENTARY(c, text[i + 1]));
                ++i;
            } else {
                *o++ = '?'; // a lone surrogate is no character at all
            }
            continue;
        }
        o = Put(o, encode[c]);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string ToUtf8(std::string_view text)
{
    // Each byte decodes to at most one unit, a BMP character of at most
    // three bytes in UTF-8.
    std::string out(text.size() * 3, '\0');
    char *o = out.data();
    const auto copy = [&o](const unsigned char *run, std::size_t count) {
        std::memcpy(o, run, count);
        o += count;
    };
    Decode(
        text,
        [&](char16_t c) {
            if (c < 0x80) {
                *o++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *o++ = static_cast<char>(0xC0 | (c >> 6));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *o++ = static_cast<char>(0xE0 | (c >> 12));
                *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        },
        copy);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    const std::vector<std::uint16_t> &encode = Encoding();
    const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    std::string out(utf8.size(), '\0'); // no character takes more bytes here than in UTF-8
    char *o = out.data();
    const bool runs = AsciiEncodesAsItself();
    for (int32_t i = 0; i < n;) {
        const std::uint8_t b = s[i];
        if (b < 0x80 && runs) {
            const auto end = static_cast<int32_t>(AsciiRunEnd(s, static_cast<std::size_t>(i), utf8.size()));
            std::memcpy(o, s + i, static_cast<std::size_t>(end - i));
            o += end - i;
            i = end;
            continue;
        }
        if (b < 0x80) {
            o = Put(o, encode[b]);
            ++i;
            continue;
        }
        // Three bytes whose lead allows no overlong form and no surrogate:
        // most of Japanese text, read without the general decoder.
        if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            o = Put(o, encode[static_cast<std::size_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F))]);
            i += 3;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // An ill-formed sequence (each maximal part counts once) is no
        // character.
        if (c < 0)
            *o++ = '?';
        else if (c > 0xFFFF)
            o = PutBeyondBmp(o, c);
        else
            o = Put(o, encode[static_cast<std::size_t>(c)]);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

// A character markup takes as its bytes: see IsPlainMarkupText.
bool IsPlainMarkupCharacter(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
    return !(c >= 0x7F && c <= 0xA0) && !(c >= 0xFDD0 && c <= 0xFDEF) && c < 0xFFFD && !U16_IS_SURROGATE(c);
}

// Which single bytes and which byte pairs are plain markup characters that
// convert back to themselves.
struct TPlainTables {
    std::array<bool, 256> single{};
    std::vector<std::uint8_t> pair; // [lead << 8 | trail]: 1 for plain
};

const TPlainTables &Plain()
{
    static const TPlainTables plain = [] {
        const TDecodeTables &t = Decoding();
        const std::vector<std::uint16_t> &encode = Encoding();
        TPlainTables tables;
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t c = t.single[b];
            tables.single[b] = !t.lead[b] && IsPlainMarkupCharacter(c) && encode[c] == b;
        }
        tables.pair.assign(0x10000, 0);
        for (unsigned code = 0; code < 0x10000; ++code) {
            const char16_t c = t.pair[code];
            tables.pair[code] = t.lead[code >> 8] && c != 0 && IsPlainMarkupCharacter(c) && encode[c] == code ? 1 : 0;
        }
        return tables;
    }();
    return plain;
}

} // namespace

bool IsPlainMarkupText(std::string_view text)
{
    const TPlainTables &plain = Plain();
    const TDecodeTables &t = Decoding();
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
    for (std::size_t i = 0; i < n;) {
        // Eight printable ASCII bytes at once: no high bit, none below a
        // space, no DEL.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            const std::uint64_t del = word ^ (Ones * 0x7F);
            if (((word | ((word - Ones * 0x20) & ~word) | ((del - Ones) & ~del)) & HighBits) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (t.lead[b]) {
            if (i + 1 >= n || plain.pair[static_cast<std::size_t>(b) << 8 | s[i + 1]] == 0)
                return false;
            i += 2;
        } else {
            if (!plain.single[b])
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace cp932
