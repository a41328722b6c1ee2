#pragma once
// The pieces of a lookup that need no window: the request URL, cutting the
// count out of a results page, and zero-filling it. All code page 932 bytes.

#include <string>
#include <string_view>

// endpoint + "/hws/search?hl=ja&q=" + encoded keyword + the partner ids and
// the fixed search options. All code page 932 bytes.
std::string BuildRequestUrl(std::string_view endpoint, std::string_view keyword, std::string_view client,
                            std::string_view channel);

// The count a results page reports: the text of the first bold element
// after the results-page marker, without its thousands separators. Empty
// when the page has no marker (an error page, a page without hits).
std::string CutHitCount(std::string_view page);

// The integer a count text stands for, as the platform's integer conversion
// reads it: leading spaces, an optional sign, decimal digits or hexadecimal
// after "$", "x" or "0x". False for anything else, or outside 64 bits.
bool ParseCount(std::string_view text, long long &value);

// At least eight digits with leading zeros ("%.8d"); 0 for text that is
// no number.
std::string ZeroFill(std::string_view count);
