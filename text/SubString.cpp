/*
 * Cuts at the position AnsiPos gives, which counts bytes from 1 and is 0 for no match, so pos - 1
 * is the marker's offset.
 */
#include "text/SubString.h"

#include "text/CodePage932.h"

std::string TextAfter(std::string_view Marker, std::string_view Text)
{
    const std::size_t pos = cp932::AnsiPos(Marker, Text);
    if (pos == 0)
        return std::string(Text);
    return std::string(Text.substr(pos - 1 + Marker.size()));
}

std::string CutBefore(std::string_view Marker, std::string &Text)
{
    const std::size_t pos = cp932::AnsiPos(Marker, Text);
    if (pos == 0)
        return {};
    // With marker "<", "ab<c" gives pos 3: "ab" is returned and "c" stays in Text.
    std::string before = Text.substr(0, pos - 1);
    Text.erase(0, pos - 1 + Marker.size());
    return before;
}
