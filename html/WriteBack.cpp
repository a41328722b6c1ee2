#include "html/WriteBack.h"

namespace html {

void Escape(std::string &out, std::string_view text, bool attribute)
{
    // Text is copied in runs between the characters that need escaping.
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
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
