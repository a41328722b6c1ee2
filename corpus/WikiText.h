#pragma once
// The text a reader of a wiki article sees, from the article's wikitext:
// comments, references, table markup and cells' attributes (the cells'
// text is kept), file and image links with their options and captions
// (however many lines a caption runs over), category and interlanguage
// links, magic words, behaviour switches, and the bodies of math, code,
// scores and timelines dropped; templates dropped (nested to any depth)
// except those of running text that show words, which show them as the
// table of InlineTemplates.h says; [[target|label]] gives label, [[target]]
// target, an external link its label; a gallery its captions; nowiki and
// pre their markup as written; bold and italic quotes removed; headings,
// list items and definitions kept as text; character references decoded.
// One pass, in time and memory linear in the text's length however deep
// its nesting; the result is at most MaxTextGrowth times as long as the
// text (a hatnote's words and the quotes around its targets are the only
// text that is not in it).

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t MaxTextGrowth = 8;

std::string WikiTextToText(std::string_view wikitext);
