#pragma once
// The text a reader sees on a page: what a browser shows, without scripts,
// styles and the like; blocks on lines of their own.

#include <string>
#include <string_view>

namespace html {

// The visible text of a UTF-8 page, in UTF-8, and its title (empty when it
// has none).
std::string DocumentText(std::string_view utf8Page, std::string &title);

} // namespace html
