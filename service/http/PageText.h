#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// What every page of the service is made of, whichever page it is: the
// head with the style rules they share, figures as the pages write them,
// a text as a query value, and a page's text in Shift_JIS.

#include <string>

// The head every page of the service starts with (its title already
// escaped), with style rules of the page's own after the shared ones.
std::string PageHead(const std::string &title, const char *charset, const std::string &style);

// 1234567 as "1,234,567".
std::string WithSeparators(long long value);
// A figure with one decimal, as "1,234.5".
std::string OneDecimal(double value);

// A keyword as a query value (UTF-8, percent-encoded).
std::string QueryValue(const std::string &text);

// A page's text in Shift_JIS: characters the code page cannot hold as
// character references, so the page shows them as they are.
std::string ShiftJisPage(const std::string &utf8);
