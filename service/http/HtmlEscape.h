#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// Text put into the service's pages: never markup.

#include <string>

// & < > " as their entities; everything else as it is.
std::string EscapeHtml(const std::string &text);
