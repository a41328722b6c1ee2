#pragma once
// Keeping a page's element nesting within what a browser builds. The HTML5
// parser looks through every open element for each start tag (is a <p>
// open somewhere?), so a page that nests tens of thousands of elements
// takes time that grows with the square of its length; browsers stop
// nesting at a few hundred levels (Chromium at 512) and build what comes
// deeper at the limit, so its tags and text stay in the document.

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// How deep elements may nest. An element that would stand deeper is built
// at the limit instead: one that holds only text (a count in <B>, a link's
// words) keeps its tags there; one that holds elements loses its start and
// end tags, and what it holds comes at the limit in its place, in the order
// the page has it. A page read this way keeps every text and every
// innermost element, however deep it nests them.
constexpr std::size_t MaxNesting = 512;

// The page with the start and end tags of elements nested too deeply left
// out (and an end tag put in where one closed an element at the limit
// without its own): html itself when there are none (the common case;
// storage is not touched), else a view of storage. Text, comments and every
// other byte stay as they are.
std::string_view CapNesting(std::string_view html, std::string &storage);

} // namespace html
