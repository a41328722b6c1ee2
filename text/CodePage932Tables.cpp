#include "text/CodePage932Tables.h"

#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <stdexcept>
#include <string>

namespace cp932::tables {
namespace {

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

[[noreturn]] void Unavailable()
{
    throw std::runtime_error("code page 932 tables unavailable");
}

// Lead bytes from the converter's list of starters; trail bytes by asking
// whether a lead followed by the byte decodes as one character rather than
// a broken lead and a second character.
void ReadByteClasses(UConverter *conv, TDecodeTables &t)
{
    UBool starters[256];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_getStarters(conv, starters, &status);
    if (U_FAILURE(status))
        Unavailable();
    unsigned char probeLead = 0;
    for (int b = 0; b < 256; ++b) {
        t.lead[b] = starters[b] != 0;
        if (t.lead[b] && probeLead == 0)
            probeLead = static_cast<unsigned char>(b);
    }
    for (int b = 0; b < 256; ++b) {
        const char pair[2] = {static_cast<char>(probeLead), static_cast<char>(b)};
        UChar out[4];
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(conv);
        const int32_t len = ucnv_toUChars(conv, out, 4, pair, 2, &status);
        t.trail[b] = U_SUCCESS(status) && len == 1;
    }
}

void ReadSingles(UConverter *conv, TDecodeTables &t)
{
    UChar out[4];
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(conv);
        const int32_t n = ucnv_toUChars(conv, out, 4, &byte, 1, &status);
        t.single[b] = U_SUCCESS(status) && n == 1 ? out[0] : u'\uFFFD';
    }
}

// Every lead byte with every byte after it, decoded in one go. A space
// follows each pair: it never pairs with a lead byte, so it ends whatever
// came before it. The offsets say which input byte each unit came from: the
// unit after a pair's comes from the space when the two bytes were one
// character, from the second byte when the lead byte was broken.
void ReadPairs(UConverter *conv, TDecodeTables &t)
{
    if (t.lead[' '] || t.trail[' '])
        Unavailable();
    t.pair.assign(0x10000, 0);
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
    UChar *target = units.data();
    const char *source = pairs.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv);
    ucnv_toUnicode(conv, &target, units.data() + units.size(), &source, pairs.data() + pairs.size(), from.data(), true,
                   &status);
    if (U_FAILURE(status))
        Unavailable();
    units.resize(static_cast<std::size_t>(target - units.data()));
    for (std::size_t k = 0; k + 1 < units.size(); ++k) {
        const auto at = static_cast<std::size_t>(from[k]);
        if (at % 3 == 0 && static_cast<std::size_t>(from[k + 1]) == at + 2) {
            const auto lead = static_cast<unsigned char>(pairs[at]);
            const auto trail = static_cast<unsigned char>(pairs[at + 1]);
            t.pair[static_cast<std::size_t>(lead) << 8 | trail] = units[k];
        }
    }
}

} // namespace

TConverterPtr OpenConverter()
{
    UErrorCode status = U_ZERO_ERROR;
    TConverterPtr conv(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status) || !conv)
        throw std::runtime_error("code page 932 converter unavailable");
    // Anything the code page cannot hold becomes a plain question mark.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), ReplaceUndecodable, nullptr, nullptr, nullptr, &status);
    return conv;
}

const TDecodeTables &Decoding()
{
    static const TDecodeTables tables = [] {
        TDecodeTables t;
        const TConverterPtr conv = OpenConverter();
        ReadByteClasses(conv.get(), t);
        ReadSingles(conv.get(), t);
        ReadPairs(conv.get(), t);
        return t;
    }();
    return tables;
}

const std::vector<std::uint16_t> &Encoding()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> encode(0x10000, Nothing);
        const TConverterPtr conv = OpenConverter();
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
            Unavailable();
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

} // namespace cp932::tables
