#pragma once
// A keyword as the service reads it: terms, each of which a document must
// hold.

#include <string>
#include <vector>

// The terms of a keyword: split at ASCII white space and full-width spaces.
std::vector<std::string> KeywordTerms(const std::string &keyword);
