#pragma once
// The character tests both readers of a page's tags use, in the HTML
// tokenizer's own terms (ASCII only, whatever the page's charset).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace html {

inline bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The white space between a tag's name and its attributes.
inline bool IsTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

inline bool StartsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowerPrefix)
{
    if (at > text.size() || text.size() - at < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (Lower(text[at + i]) != lowerPrefix[i])
            return false;
    return true;
}

} // namespace html
