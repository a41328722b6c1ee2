#pragma once
// Keeping a page's element nesting within what a browser builds. The HTML5
// parser looks through every open element for each start tag (is a <p>
// open somewhere?), so a page that nests tens of thousands of elements
// takes time that grows with the square of its length; browsers stop
// nesting at a few hundred levels (Chromium at 512).

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// How deep elements may nest; a start tag that would open an element
// deeper is left out, together with its end tag, and its content becomes
// content of the element open at the limit.
constexpr std::size_t MaxNesting = 512;
// Phrasing elements (b, span, a, ...) may nest this much deeper still, so
// that a paragraph at the limit keeps the bold text inside it.
constexpr std::size_t PhrasingSlack = 32;

// How deep an element named lowerName may stand: MaxNesting, or more for a
// phrasing element.
std::size_t NestingLimit(std::string_view lowerName);

// The page with the start and end tags of elements nested too deeply left
// out: html itself when there are none (the common case; storage is not
// touched), else a view of storage. Text, comments and every other byte
// stay as they are.
std::string_view CapNesting(std::string_view html, std::string &storage);

} // namespace html
