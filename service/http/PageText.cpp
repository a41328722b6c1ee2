/*
 * Builds the pieces of text that pages are put together from: the opening markup with the shared
 * style, figures with thousands separators, percent-encoded query values, and a whole page
 * converted to Shift_JIS. The functions keep no state and work on complete strings. OneDecimal
 * passes its whole part through WithSeparators, so both kinds of figure are grouped alike.
 * ShiftJisPage comes last, on a finished UTF-8 page, because the references it inserts are markup.
 */
#include "service/http/PageText.h"

#include "text/CodePage932.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace {

// Shared by every page: readable at a normal window size, Japanese fonts
// first, concordance lines aligned on the match.
constexpr const char *Style = "<style>\n"
                              "body{font-family:\"IPAPGothic\",\"Noto Sans CJK JP\",sans-serif;margin:1.5em auto;"
                              "max-width:60em;padding:0 1em;line-height:1.6;color:#222}\n"
                              "form{margin-bottom:1em}input[name=q]{width:24em;font-size:1em;padding:.2em}\n"
                              ".stats,.corpus{color:#555;margin:.2em 0}\n"
                              "ol{padding-left:2em}li{margin:.9em 0}\n"
                              ".source{color:#0a6b2f;font-size:.85em;word-break:break-all}\n"
                              "table.kwic{border-collapse:collapse;font-size:.9em;width:100%;table-layout:fixed;"
                              "font-family:\"IPAGothic\",\"Noto Sans Mono CJK JP\",monospace}\n"
                              "table.kwic td{padding:.05em .2em;white-space:nowrap;overflow:hidden}\n"
                              "table.kwic td.before{text-align:right;width:45%;text-overflow:clip;direction:rtl}\n"
                              "table.kwic td.before span{direction:ltr;unicode-bidi:embed}\n"
                              "table.kwic td.match{text-align:center;width:10%;overflow:visible}\n"
                              "table.kwic td.after{text-align:left;width:45%}\n"
                              "mark{background:#ffe36e;font-weight:bold}\n"
                              ".pages a,.pages b{margin-right:1.5em}\n"
                              "table.sources{border-collapse:collapse;margin:.3em 0 .8em;font-size:.9em}\n"
                              "table.sources th,table.sources td{padding:.1em .8em;border-bottom:1px solid #ddd}\n"
                              "table.sources th{font-weight:normal;color:#555;text-align:left}\n"
                              "table.sources td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
                              "</style>\n";

} // namespace

// Joins its arguments in as they are, escaping nothing. The body element is left open, so whoever
// builds the page has to close body and html.
std::string PageHead(const std::string &title, const char *charset, const std::string &style)
{
    return std::string("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"") + charset + "\"><title>" + title +
           "</title>\n" + Style + style + "</head>\n<body>\n";
}

std::string WithSeparators(long long value)
{
    const std::string digits = std::to_string(value);
    // Skipping the sign keeps a comma from following it: -123 stays "-123", not "-,123".
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left. For 1234567 that is at i =
        // 1 (six left) and i = 4 (three left), giving "1,234,567".
        if (i > sign && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Rounding happens before the text is split, so a carry reaches the whole part: 999.96 prints as
// "1000.0" and comes out as "1,000.0".
std::string OneDecimal(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", value);
    // The whole part with separators, as the counts have them.
    std::string s = text;
    const std::size_t dot = s.find('.');
    return WithSeparators(std::stoll(s.substr(0, dot))) + s.substr(dot);
}

std::string QueryValue(const std::string &text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Without the unsigned cast a byte above 0x7F could be negative and index outside Hex. The
        // three bytes E3 81 82 become "%E3%81%82", and a space becomes "%20", not "+".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    }
    return out;
}

std::string ShiftJisPage(const std::string &utf8)
{
    std::string page = cp932::FromUtf8(utf8);
    // Most pages hold only characters of the code page: then every '?' in
    // the result was one in the text.
    if (std::count(page.begin(), page.end(), '?') == std::count(utf8.begin(), utf8.end(), '?'))
        return page;
    std::string out;
    out.reserve(utf8.size());
    std::size_t run = 0; // start of the characters not yet converted
    const auto *bytes = reinterpret_cast<const uint8_t *>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // ASCII is skipped first, so a real question mark is never taken for the converter's
        // replacement. Any other character whose conversion is just "?" is one the code page
        // lacks.
        if (c < 0x80 || cp932::FromUtf8(std::string_view(utf8).substr(at, i - at)) != "?")
            continue;
        // Converts the waiting stretch up to this character in one call. The reference then stands
        // in for the character itself, U+1F600 as "&#128512;", and run moves past it.
        out += cp932::FromUtf8(std::string_view(utf8).substr(run, at - run));
        out += "&#" + std::to_string(c < 0 ? 0xFFFD : c) + ';';
        run = static_cast<std::size_t>(i);
    }
    // The stretch after the last reference is still waiting here; it may be empty.
    out += cp932::FromUtf8(std::string_view(utf8).substr(run));
    return out;
}
