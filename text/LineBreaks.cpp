/*
 * Returns a view that borrows from text when there is no CR and from normalized otherwise, so both
 * must outlive it.
 */
#include "text/LineBreaks.h"

std::string_view WithLineFeeds(std::string_view text, std::string &normalized)
{
    if (text.find('\r') == std::string_view::npos)
        return text;
    normalized.clear();
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before an LF adds nothing, as the LF is appended on the next turn.
        if (text[i] != '\r')
            normalized += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            normalized += '\n';
    }
    return normalized;
}
