#pragma once
// Most results pages are plain: every element closed by its own end tag in
// the order opened, nothing the HTML5 tree builder would move, close or
// make up beyond html, head, body and a table's tbody. For such a page the
// document is its tags as written, and it is written back here in one pass
// over the page, a tenth of what the full parse takes; any page with
// anything else in it goes to the parser.

#include <string>
#include <string_view>

namespace html {

// Appends to out the document element's inner HTML, exactly as the parse
// and write-back would make it, and returns true; or returns false, with
// out as it was, for a page whose tree takes the parser to build.
bool WriteStraightPage(std::string_view utf8Page, std::string &out);

// The same for a page in code page 932, written in the code page: what
// WriteStraightPage gives for the page decoded, converted back into the
// code page. False as well for a page with a character that does not
// convert back to its own bytes.
bool WriteStraightCodePagePage(std::string_view cp932Page, std::string &out);

} // namespace html
