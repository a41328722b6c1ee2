#include "platform/CodePage932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cp932 {
namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Undecodable bytes become U+FFFD, not the control code SUB that ICU's
// own substitution would put into the text.
void ReplaceUndecodable(const void *, UConverterToUnicodeArgs *args, const char *, int32_t,
                        UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

ConverterPtr OpenConverter()
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status) || !conv)
        throw std::runtime_error("code page 932 converter unavailable");
    // Anything the code page cannot hold becomes a plain question mark.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), ReplaceUndecodable, nullptr, nullptr, nullptr, &status);
    return conv;
}

struct ByteClasses {
    std::array<bool, 256> lead{};
    std::array<bool, 256> trail{};
};

// Derived once from the converter's own tables: lead bytes from its list of
// starters, trail bytes by asking whether a lead followed by the byte
// decodes as one character rather than a broken lead and a second character.
const ByteClasses &Classes()
{
    static const ByteClasses classes = [] {
        ByteClasses result;
        ConverterPtr conv = OpenConverter();
        UBool starters[256];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getStarters(conv.get(), starters, &status);
        if (U_FAILURE(status))
            throw std::runtime_error("code page 932 lead bytes unavailable");
        unsigned char probeLead = 0;
        for (int b = 0; b < 256; ++b) {
            result.lead[b] = starters[b] != 0;
            if (result.lead[b] && probeLead == 0)
                probeLead = static_cast<unsigned char>(b);
        }
        for (int b = 0; b < 256; ++b) {
            const char pair[2] = {static_cast<char>(probeLead), static_cast<char>(b)};
            UChar out[4];
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv.get());
            const int32_t len = ucnv_toUChars(conv.get(), out, 4, pair, 2, &status);
            result.trail[b] = U_SUCCESS(status) && len == 1;
        }
        return result;
    }();
    return classes;
}

// The length of the character at index, with the byte classes at hand so
// that a walk over a long text asks for them once.
std::size_t CharLengthIn(const ByteClasses &cls, std::string_view text, std::size_t index)
{
    if (index + 1 < text.size() && cls.lead[static_cast<unsigned char>(text[index])] &&
        cls.trail[static_cast<unsigned char>(text[index + 1])])
        return 2;
    return 1;
}

// The conversions run on tables read once off the converter (these for
// decoding, EncodeTable below for encoding). Conversion then costs a table
// look-up per character rather than a trip through the converter, which
// matters for whole pages of text.
struct CodeTables {
    std::array<bool, 256> lead{};
    std::array<char16_t, 256> single{}; // a byte standing alone
    std::vector<char16_t> pair;         // [lead << 8 | trail]; 0: no character together
};

const CodeTables &Tables()
{
    static const CodeTables tables = [] {
        CodeTables t;
        t.lead = Classes().lead;
        t.pair.assign(0x10000, 0);
        ConverterPtr conv = OpenConverter();
        UChar out[4];
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv.get());
            const int32_t n = ucnv_toUChars(conv.get(), out, 4, &byte, 1, &status);
            t.single[b] = U_SUCCESS(status) && n == 1 ? out[0] : u'\uFFFD';
        }

        // Every lead byte with every byte after it, decoded in one go. A
        // space follows each pair: it never pairs with a lead byte, so it
        // ends whatever came before it. The offsets say which input byte
        // each unit came from: the unit after a pair's comes from the space
        // when the two bytes were one character, from the second byte when
        // the lead byte was broken.
        if (t.lead[' '] || Classes().trail[' '])
            throw std::runtime_error("code page 932 tables unavailable");
        std::string pairs;
        for (int lead = 0; lead < 256; ++lead) {
            if (!t.lead[lead])
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                pairs += static_cast<char>(lead);
                pairs += static_cast<char>(trail);
                pairs += ' ';
            }
        }
        std::u16string units(pairs.size(), u'\0');
        std::vector<int32_t> from(pairs.size(), -1);
        {
            UChar *target = units.data();
            const char *source = pairs.data();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv.get());
            ucnv_toUnicode(conv.get(), &target, units.data() + units.size(), &source, pairs.data() + pairs.size(),
                           from.data(), true, &status);
            if (U_FAILURE(status))
                throw std::runtime_error("code page 932 tables unavailable");
            units.resize(static_cast<std::size_t>(target - units.data()));
        }
        for (std::size_t k = 0; k + 1 < units.size(); ++k) {
            const auto at = static_cast<std::size_t>(from[k]);
            if (at % 3 == 0 && static_cast<std::size_t>(from[k + 1]) == at + 2) {
                const auto lead = static_cast<unsigned char>(pairs[at]);
                const auto trail = static_cast<unsigned char>(pairs[at + 1]);
                t.pair[static_cast<std::size_t>(lead) << 8 | trail] = units[k];
            }
        }

        return t;
    }();
    return tables;
}

// In the encoding table: the unit is left out altogether. The converter
// drops invisible formatting characters it cannot encode (soft hyphen,
// zero-width joiners and the like) rather than writing '?' for them. No
// character encodes as FF FF, 0xFF being no lead byte.
constexpr std::uint16_t Nothing = 0xFFFF;

// What each UTF-16 unit encodes to: a byte below 0x100, else lead << 8 |
// trail. Built on the first encoding rather than with the decoding tables:
// asking the converter about every unit takes a few milliseconds, and a
// window that only shows text never needs it.
const std::vector<std::uint16_t> &EncodeTable()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> encode(0x10000, Nothing);
        ConverterPtr conv = OpenConverter();
        // Every BMP unit but the surrogates, encoded in one go; the offsets
        // say which unit each output byte came from.
        std::u16string all;
        for (char32_t c = 0; c < 0x10000; ++c)
            if (!U16_IS_SURROGATE(c))
                all.push_back(static_cast<char16_t>(c));
        std::string bytes(all.size() * 2, '\0');
        std::vector<int32_t> offsets(bytes.size(), -1);
        char *target = bytes.data();
        const UChar *source = all.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(conv.get());
        ucnv_fromUnicode(conv.get(), &target, bytes.data() + bytes.size(), &source, all.data() + all.size(),
                         offsets.data(), true, &status);
        if (U_FAILURE(status))
            throw std::runtime_error("code page 932 tables unavailable");
        const auto produced = static_cast<std::size_t>(target - bytes.data());
        for (std::size_t i = 0; i < produced;) {
            std::size_t j = i + 1;
            while (j < produced && offsets[j] == offsets[i])
                ++j;
            const char16_t unit = all[static_cast<std::size_t>(offsets[i])];
            const auto first = static_cast<unsigned char>(bytes[i]);
            if (j - i == 1)
                encode[unit] = first;
            else if (j - i == 2)
                encode[unit] = static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(bytes[i + 1]));
            else
                throw std::runtime_error("code page 932 character longer than two bytes");
            i = j;
        }
        return encode;
    }();
    return table;
}

// Hands each decoded unit of text to emit, in order.
template <typename Emit> void Decode(std::string_view text, Emit emit)
{
    const CodeTables &t = Tables();
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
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
// enough in Japanese text to ask the converter each time.
char *PutBeyondBmp(char *out, UChar32 c)
{
    thread_local const ConverterPtr conv = OpenConverter();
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
    return Classes().lead[byte];
}

bool IsTrailByte(unsigned char byte)
{
    return Classes().trail[byte];
}

std::size_t CharLength(std::string_view text, std::size_t index)
{
    return CharLengthIn(Classes(), text, index);
}

std::size_t AnsiPos(std::string_view marker, std::string_view text)
{
    if (marker.empty())
        return 0;
    const ByteClasses &cls = Classes();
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
    Decode(text, [&](char16_t c) { out[o++] = c; });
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
    const std::vector<std::uint16_t> &encode = EncodeTable();
    std::string out(text.size() * 2, '\0');
    char *o = out.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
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
    Decode(text, [&](char16_t c) {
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
    });
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    const std::vector<std::uint16_t> &encode = EncodeTable();
    const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    std::string out(utf8.size(), '\0'); // no character takes more bytes here than in UTF-8
    char *o = out.data();
    for (int32_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            o = Put(o, encode[s[i++]]);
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

} // namespace cp932
