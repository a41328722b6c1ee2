#pragma once
// Turning a decoded page into the document text the program reads: parsed
// as HTML5, and the document element's content written back out with
// upper-case tag names.

#include <string>
#include <string_view>

namespace html {

// The inner HTML of the document element of a UTF-8 page, in UTF-8.
std::string DocumentInnerHtml(std::string_view utf8Page);

// The same for a page in code page 932, in the code page: DocumentInnerHtml
// of the page decoded, converted back. A plain page is written straight
// from its own bytes, without the trip through UTF-8.
std::string DocumentInnerHtmlInCodePage(std::string_view cp932Page);

// The same, always through the full parse (DocumentInnerHtml reads a plain
// page more directly, to the same bytes).
std::string ParsedInnerHtml(std::string_view utf8Page);

// The memory the parser's tree of the last page took on this thread, for
// checks that it stays in proportion to the page.
std::size_t LastParseMemory();

} // namespace html
