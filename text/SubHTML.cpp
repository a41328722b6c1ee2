/*
 * Walks the keyword one code page 932 character at a time and appends either the byte itself or
 * the percent escapes of its UTF-8 form.
 */
#include "text/SubHTML.h"

#include "text/CodePage932.h"

namespace {

void AppendEscaped(std::string &out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    // '&' is 0x26: high half 2, low half 6, giving "%26".
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

bool ChangesQueryString(char c)
{
    return c == '%' || c == '&' || c == '#' || c == '+';
}

} // namespace

std::string EncodeQuery(std::string_view Keyword)
{
    std::string out;
    out.reserve(Keyword.size() * 3);
    std::size_t i = 0;
    while (i < Keyword.size()) {
        const unsigned char byte = static_cast<unsigned char>(Keyword[i]);
        const std::size_t len = cp932::CharLength(Keyword, i);
        // Length 1 alone does not prove a single-byte character: a lead byte without its trail
        // byte has it too, and must go to the escaping branch.
        if (len == 1 && !cp932::IsLeadByte(byte)) {
            if (ChangesQueryString(Keyword[i]))
                AppendEscaped(out, byte);
            else
                out += Keyword[i];
        } else {
            // A lone lead byte decodes to U+FFFD, a pair to its character.
            for (const char u : cp932::ToUtf8(Keyword.substr(i, len)))
                AppendEscaped(out, static_cast<unsigned char>(u));
        }
        i += len;
    }
    return out;
}
