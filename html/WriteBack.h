#pragma once
// How the document is written back out, shared by the parser's walk and by
// the straight reading of plain pages, which must write the same bytes.

#include <string>
#include <string_view>

namespace html {

// Text as the document writes it: & and a no-break space as references,
// and < and > in text or " in an attribute value.
void Escape(std::string &out, std::string_view text, bool attribute);

} // namespace html
