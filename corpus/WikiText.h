#pragma once
// The text a reader of a wiki article sees, from the article's wikitext:
// comments, references, templates (nested to any depth), table markup
// (the cells' text is kept), file and image links with their options,
// category and interlanguage links, magic words and behaviour switches
// dropped; [[target|label]] gives label, [[target]] target, an external
// link its label; bold and italic quotes removed; headings and list items
// kept as text; character references decoded. One pass, in time and memory
// linear in the text's length however deep its nesting; the result is
// never longer than the text.

#include <string>
#include <string_view>

std::string WikiTextToText(std::string_view wikitext);
