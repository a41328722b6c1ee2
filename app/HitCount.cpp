/*
 * Builds the address of a search request and cuts the hit count out of the page that comes back,
 * working on strings alone. The search run loads the address, passes the page source to
 * CutHitCount and puts the result in the grid as it is or through ZeroFill. ZeroFill relies on
 * ParseCount, which accepts no commas, so CutHitCount has to remove them first.
 */
#include "app/HitCount.h"

#include "text/CodePage932.h"
#include "text/SubHTML.h"
#include "text/SubString.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Converted once, on the first call: the literal is UTF-8, but pages are searched as code page 932
// bytes.
const std::string &ResultsMarker()
{
    // The phrase with which a results page introduces its count of Japanese pages.
    static const std::string marker =
        cp932::FromUtf8(reinterpret_cast<const char *>(u8"に一致する<B>日本語</B>のページ"));
    return marker;
}

int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

std::string BuildRequestUrl(std::string_view endpoint, std::string_view keyword, std::string_view client,
                            std::string_view channel)
{
    std::string url(endpoint);
    url += "/hws/search?hl=ja&q=";
    url += EncodeQuery(keyword);
    url += "&client=";
    url += client;
    url += "&channel=";
    url += channel;
    url += "&adsafe=off&safe=off&lr=lang_ja";
    return url;
}

std::string CutHitCount(std::string_view page)
{
    if (cp932::AnsiPos(ResultsMarker(), page) == 0)
        return {};
    std::string text = TextAfter(ResultsMarker(), page);
    text = TextAfter("<B>", text);
    std::string count = CutBefore("</B>", text);
    count.erase(std::remove(count.begin(), count.end(), ','), count.end());
    return count;
}

bool ParseCount(std::string_view text, long long &value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is no number.
    if (i == text.size())
        return false;
    // Accumulate negatively so that the most negative value fits too.
    const long long limit = std::numeric_limits<long long>::min();
    long long acc = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0)
            return false;
        // Tested before multiplying, because signed overflow is undefined. With acc at
        // -922337203685477580 in base 10, a digit 8 passes and gives exactly the lowest value; a
        // digit 9 moves the bound to -922337203685477579 and is refused.
        if (acc < (limit + d) / base)
            return false;
        acc = acc * base - d;
    }
    if (!negative && acc == limit)
        return false;
    value = negative ? acc : -acc;
    return true;
}

std::string ZeroFill(std::string_view count)
{
    long long value = 0;
    if (!ParseCount(count, value))
        value = 0;
    char buffer[32];
    // The precision counts digits without the sign: 1230 gives 00001230 and -5 gives -00000005.
    std::snprintf(buffer, sizeof buffer, "%.8lld", value);
    return buffer;
}
