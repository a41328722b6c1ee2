#pragma once
// The text of a manual page: roff requests and escapes removed, the words
// a reader sees kept.

#include <string>
#include <string_view>

// Text of the page (UTF-8 in, UTF-8 out); title gets "name(section)" from
// its .TH line, or stays as it was when there is none.
std::string RoffText(std::string_view roff, std::string &title);
