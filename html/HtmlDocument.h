#pragma once
// Turning a decoded page into the document text the program reads: parsed
// as HTML5, and the document element's content written back out with
// upper-case tag names.

#include <string>
#include <string_view>

namespace html {

// The inner HTML of the document element of a UTF-8 page, in UTF-8.
std::string DocumentInnerHtml(std::string_view utf8Page);

// The same, always through the full parse (DocumentInnerHtml reads a plain
// page more directly, to the same bytes).
std::string ParsedInnerHtml(std::string_view utf8Page);

// The memory the parser's tree of the last page took on this thread, for
// checks that it stays in proportion to the page.
std::size_t LastParseMemory();

} // namespace html
