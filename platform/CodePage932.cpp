#include "platform/CodePage932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <stdexcept>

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

// One converter per thread, kept: opening one costs more than converting a
// line of text. Reset before each use, so no state carries over.
UConverter *SharedConverter()
{
    thread_local const ConverterPtr conv = OpenConverter();
    ucnv_reset(conv.get());
    return conv.get();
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

std::u16string ToUtf16(std::string_view text)
{
    if (text.empty())
        return {};
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = ucnv_toUChars(SharedConverter(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("code page 932 decoding failed");
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::string FromUtf16(std::u16string_view text)
{
    if (text.empty())
        return {};
    std::string out(text.size() * 2 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(SharedConverter(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("code page 932 encoding failed");
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::string ToUtf8(std::string_view text)
{
    const std::u16string wide = ToUtf16(text);
    std::string out;
    icu::UnicodeString(false, wide.data(), static_cast<int32_t>(wide.size())).toUTF8String(out);
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    const icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return FromUtf16(std::u16string_view(wide.getBuffer(), static_cast<std::size_t>(wide.length())));
}

} // namespace cp932
