#pragma once
// Parsing a page for the readers of this library: gumbo's HTML5 parse of
// the page with its nesting capped, its memory taken from arenas kept from
// page to page.

#include <gumbo.h>

#include <functional>
#include <string_view>

namespace html {

// Parses a UTF-8 page and hands its document element to use; the tree is
// gone when ParsePage returns.
void ParsePage(std::string_view utf8Page, const std::function<void(const GumboElement &root)> &use);

// The page last read on this thread took no tree at all.
void ForgetParseMemory();

} // namespace html
