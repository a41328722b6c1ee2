#pragma once
// Line breaks as HTML and a text box read them: CR LF and a lone CR are
// one LF. Works on UTF-8 and on code page 932 alike (neither has CR or LF
// inside a character).

#include <string>
#include <string_view>

// The text with its line breaks as LF: the text itself when it has no CR,
// else the normalised text written into normalized.
std::string_view WithLineFeeds(std::string_view text, std::string &normalized);
