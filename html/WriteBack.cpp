#include "html/WriteBack.h"

#include <array>

namespace html {
namespace {

// The bytes at which an escape may start, in text or in an attribute value.
constexpr std::array<bool, 256> MayEscape = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {0x26, 0x3C, 0x3E, 0x22, 0xC2}) // & < > " and a no-break space's lead
        table[c] = true;
    return table;
}();

} // namespace

void Escape(std::string &out, std::string_view text, bool attribute)
{
    // Text is copied in runs between the characters that need escaping.
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!MayEscape[static_cast<unsigned char>(text[i])]) {
            ++i;
            continue;
        }
        const char c = text[i];
        std::string_view entity;
        std::size_t length = 1;
        if (c == '&')
            entity = "&amp;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            entity = "&nbsp;";
            length = 2;
        } else if (attribute && c == '"')
            entity = "&quot;";
        else if (!attribute && c == '<')
            entity = "&lt;";
        else if (!attribute && c == '>')
            entity = "&gt;";
        if (entity.empty()) {
            ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        out.append(entity);
        i += length;
        run = i;
    }
    out.append(text.substr(run));
}

} // namespace html
