#pragma once
// Code page 932 conversions straight through ICU's converter, set up as the
// program sets it up: '?' for what the code page cannot hold, U+FFFD for
// bytes that are no character. The program converts through tables read off
// that converter; these are the answers its results are compared with.

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace icuref {

inline void ToReplacementCharacter(const void *, UConverterToUnicodeArgs *args, const char *, int32_t,
                                   UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

inline UConverter *Converter()
{
    static UConverter *const conv = [] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *c = ucnv_open("windows-31j", &status);
        ucnv_setSubstChars(c, "?", 1, &status);
        ucnv_setToUCallBack(c, ToReplacementCharacter, nullptr, nullptr, nullptr, &status);
        return c;
    }();
    ucnv_reset(conv);
    return conv;
}

inline std::u16string ToUtf16(std::string_view text)
{
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(ucnv_toUChars(Converter(), out.data(), static_cast<int32_t>(out.size()),
                                                      text.data(), static_cast<int32_t>(text.size()), &status)));
    return out;
}

inline std::string FromUtf16(std::u16string_view text)
{
    std::string out(text.size() * 2 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(ucnv_fromUChars(Converter(), out.data(), static_cast<int32_t>(out.size()),
                                                        text.data(), static_cast<int32_t>(text.size()), &status)));
    return out;
}

inline std::string ToUtf8(std::string_view text)
{
    const std::u16string wide = ToUtf16(text);
    std::string out;
    icu::UnicodeString(false, wide.data(), static_cast<int32_t>(wide.size())).toUTF8String(out);
    return out;
}

inline std::string FromUtf8(std::string_view utf8)
{
    const icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return FromUtf16(std::u16string_view(wide.getBuffer(), static_cast<std::size_t>(wide.length())));
}

} // namespace icuref
