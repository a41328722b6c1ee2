#pragma once
// Text put into the service's pages: never markup.

#include <string>

// & < > " as their entities; everything else as it is.
std::string EscapeHtml(const std::string &text);
