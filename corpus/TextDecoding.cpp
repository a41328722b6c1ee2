/*
 * Turns bytes of unknown encoding into UTF-8 by picking one charset and then checking how well it
 * decodes. Decode tries the certain signs first (byte-order mark, escape sequences, valid UTF-8)
 * and only then ICU's guess; Convert refuses a charset that leaves too many undecodable
 * characters. DecodeTextLike puts a charset remembered by its caller ahead of that guess, and the
 * caller's string is the only state kept between calls.
 */
#include "corpus/TextDecoding.h"

#include "text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace {

// Text has no NUL bytes and few control codes besides tab, line breaks,
// form feed and escape.
bool LooksLikeText(std::string_view bytes)
{
    std::size_t controls = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            return false;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B)
            ++controls;
    }
    // Integer arithmetic keeps short input strict: 200 bytes may hold two control codes, 99 bytes
    // none. Empty input passes.
    return controls * 100 <= bytes.size();
}

// Decoded with ICU; nothing when more than one character in a hundred does
// not decode.
std::optional<std::string> Convert(std::string_view bytes, const char *charset)
{
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), charset);
    if (text.isBogus())
        return std::nullopt;
    // ICU does not stop at bad bytes but writes a substitute, U+FFFD or, for some single bytes,
    // U+001A, so failures show only by counting both.
    const int32_t broken =
        static_cast<int32_t>(std::count(text.getBuffer(), text.getBuffer() + text.length(), 0xFFFD)) +
        static_cast<int32_t>(std::count(text.getBuffer(), text.getBuffer() + text.length(), 0x1A));
    if (broken * 100 > text.length())
        return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The Japanese charset ICU's detector rates highest, if any.
const char *DetectJapanese(std::string_view bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return nullptr;
    // The detector keeps a pointer to the bytes, and the first 1 MiB is enough for it to judge by.
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 1 << 20)),
                   &status);
    int32_t found = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status))
        return nullptr;
    // Matches come best first, so a Japanese charset wins even when ranked below a Western one.
    for (int32_t i = 0; i < found; ++i) {
        const char *name = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || !name)
            return nullptr;
        const std::string_view n(name);
        // Windows-31j is Shift_JIS with vendor characters added, which plain Shift_JIS may not
        // decode.
        if (n == "Shift_JIS")
            return "windows-31j";
        if (n == "EUC-JP")
            return "EUC-JP";
    }
    return nullptr;
}

} // namespace

namespace {

// As DecodeText, saying which charset read the bytes.
std::optional<std::string> Decode(std::string_view bytes, const char *&charset)
{
    charset = "UTF-8";
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Convert(bytes.substr(3), "UTF-8");
    // Must precede LooksLikeText: UTF-16 stores "A" as 41 00, and that NUL would reject the text.
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Convert(bytes.substr(2), charset = "UTF-16LE");
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Convert(bytes.substr(2), charset = "UTF-16BE");
    if (!LooksLikeText(bytes))
        return std::nullopt;
    const bool escapes = bytes.find("\x1B$B") != std::string_view::npos ||
                         bytes.find("\x1B$@") != std::string_view::npos ||
                         bytes.find("\x1B(J") != std::string_view::npos;
    // ISO-2022-JP is all 7-bit bytes, so the UTF-8 check below would accept it undecoded.
    if (escapes)
        return Convert(bytes, charset = "ISO-2022-JP");
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    // A detected charset is final: if Convert refuses it, the fallbacks below are not tried.
    if ((charset = DetectJapanese(bytes)))
        return Convert(bytes, charset);
    // Shift_JIS as a last try: short texts give the detector little to go on.
    if (auto text = Convert(bytes, charset = "windows-31j"))
        return text;
    return Convert(bytes, charset = "EUC-JP");
}

} // namespace

std::optional<std::string> DecodeText(std::string_view bytes)
{
    const char *charset = nullptr;
    return Decode(bytes, charset);
}

std::optional<std::string> DecodeTextLike(std::string_view bytes, std::string &charset)
{
    if (!LooksLikeText(bytes))
        return std::nullopt;
    // Returns with charset untouched, so a plain ASCII piece does not erase what an earlier piece
    // established.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    if (!charset.empty() && charset != "UTF-8")
        if (auto text = Convert(bytes, charset.c_str()))
            return text;
    const char *found = nullptr;
    std::optional<std::string> text = Decode(bytes, found);
    // Copied only on success, since Decode sets found even when it fails.
    if (text)
        charset = found;
    return text;
}
