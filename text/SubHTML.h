#pragma once
// Putting a keyword into the query string of a search request.

#include <string>
#include <string_view>

// Single-byte characters pass unchanged, except the four that would change
// the query string ('%', '&', '#', '+'), which are percent-escaped. Each
// double-byte character becomes the percent-escaped bytes of its UTF-8 form.
// A broken character (a lead byte with no valid trail byte) is escaped as
// U+FFFD, the replacement character, so the request stays valid UTF-8.
std::string EncodeQuery(std::string_view Keyword);
