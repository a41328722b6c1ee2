#include "html/PageCharset.h"

#include "text/CodePage932.h"
#include "text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace html {
namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Strips quotes as well as white space from both ends; text made only of these comes back empty.
std::string Trim(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t\r\n\f\"'");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\"'");
    return std::string(text.substr(begin, end - begin + 1));
}

// The value after "charset=" in a header or attribute text, up to ';',
// a quote or white space.
std::string CharsetParameter(std::string_view text)
{
    // Lowering keeps the length, so an offset found in the copy also fits the original text. For
    // text/html; charset="Shift_JIS" the scan skips the opening quote, stops at the closing one
    // and returns Shift_JIS with its case kept.
    const std::string lower = Lower(text);
    const auto at = lower.find("charset");
    if (at == std::string::npos)
        return {};
    std::size_t i = at + 7;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' || text[i] == '\''))
        ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ';' && text[end] != '"' && text[end] != '\'' && text[end] != '>' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return std::string(text.substr(i, end - i));
}

// Browsers read these labels as windows-1252, and every Shift_JIS label as
// the Windows code page.
std::string BrowserCharset(const std::string &label)
{
    std::string l = Lower(Trim(label));
    // The two differ in bytes 0x80 to 0x9F: 0x93 is a curly quote in windows-1252 but a control
    // character in ISO-8859-1.
    if (l == "iso-8859-1" || l == "latin1" || l == "us-ascii" || l == "ascii")
        return "windows-1252";
    if (l == "shift_jis" || l == "shift-jis" || l == "sjis" || l == "x-sjis" || l == "ms_kanji" || l == "cp932" ||
        l == "windows-31j")
        return "windows-31j";
    return l;
}

bool Known(const std::string &charset)
{
    if (charset.empty())
        return false;
    // Pages of one site name the same few charsets over and over. Shared by
    // the threads (not one map each: a thread's own object with a
    // destructor is not safe to keep on Windows).
    static std::mutex lock;
    static std::map<std::string, bool, std::less<>> known;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto it = known.find(charset); it != known.end())
            return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(charset.c_str(), &status);
    if (conv)
        ucnv_close(conv);
    const std::lock_guard<std::mutex> hold(lock);
    if (known.size() >= 64)
        known.clear();
    return known[charset] = U_SUCCESS(status);
}

std::string MetaCharset(std::string_view body)
{
    const std::string head = Lower(body.substr(0, 1024));
    std::size_t from = 0;
    for (;;) {
        const auto meta = head.find("<meta", from);
        if (meta == std::string::npos)
            return {};
        const auto close = head.find('>', meta);
        // A tag with no '>' in the first 1024 bytes runs to the end of that stretch.
        const std::string_view tag =
            std::string_view(head).substr(meta, close == std::string::npos ? std::string::npos : close - meta);
        std::string charset = CharsetParameter(tag);
        if (!charset.empty())
            return charset;
        from = meta + 5;
    }
}

// Returns a view into body past the mark and names its charset; without a mark, body comes back
// whole and charset is left as it was.
std::string_view Bom(std::string_view body, std::string &charset)
{
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        charset = "utf-8";
        return body.substr(3);
    }
    if (body.substr(0, 2) == "\xFF\xFE") {
        charset = "utf-16le";
        return body.substr(2);
    }
    if (body.substr(0, 2) == "\xFE\xFF") {
        charset = "utf-16be";
        return body.substr(2);
    }
    return body;
}

} // namespace

std::string DetectCharset(std::string_view body, std::string_view contentType)
{
    std::string fromHeader = BrowserCharset(CharsetParameter(contentType));
    if (Known(fromHeader))
        return fromHeader;
    std::string fromBom;
    Bom(body, fromBom);
    if (!fromBom.empty())
        return fromBom;
    std::string fromMeta = BrowserCharset(MetaCharset(body));
    // A page that is already decoded cannot say it is UTF-16 from inside.
    if (Known(fromMeta) && fromMeta.rfind("utf-16", 0) != 0)
        return fromMeta;
    if (IsValidUtf8(body))
        return "utf-8";
    return "windows-31j";
}

std::string DecodeToUtf8(std::string_view body, std::string_view contentType)
{
    const std::string charset = DetectCharset(body, contentType);
    std::string ignored;
    // The mark is dropped even when the header chose the charset, so it never shows up as text.
    const std::string_view bytes = Bom(body, ignored);
    // Valid UTF-8 is copied as it stands; invalid bytes go on to ICU below, which substitutes
    // them.
    if (charset == "utf-8" && IsValidUtf8(bytes))
        return std::string(bytes);
    // The program's own code page, with undecodable bytes as U+FFFD the way
    // a browser shows them.
    if (charset == "windows-31j")
        return cp932::ToUtf8(bytes);
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), charset.c_str());
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<std::string_view> CodePageBytes(std::string_view body, std::string_view contentType)
{
    // Comparing with one name is enough because BrowserCharset folds the Shift_JIS labels it lists
    // into it. The result points into body and is valid only as long as those bytes are.
    if (DetectCharset(body, contentType) != "windows-31j")
        return std::nullopt;
    std::string ignored;
    return Bom(body, ignored);
}

bool IsDocumentType(std::string_view contentType)
{
    // Parameters are cut off first, so "Text/HTML ; charset=utf-8" is compared as text/html.
    std::string type = Lower(contentType.substr(0, contentType.find(';')));
    type = Trim(type);
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

} // namespace html
