/*
 * Copies text byte by byte, swapping four ASCII characters for entities; multi-byte UTF-8 passes
 * intact, since its bytes are all 0x80 or above.
 */
#include "service/http/HtmlEscape.h"

std::string EscapeHtml(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
