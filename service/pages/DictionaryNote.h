#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// How a page says to get the dictionary the words are cut with while there
// is none: the catalogue's entry to fetch with 入手… in the sources window,
// where the catalogue lists it, and the system's package, where it has one.

#include "service/pages/SourceNotes.h"

#include <string>

// The sentence that says it, after what the dictionary is needed for
// ("語を読み取るには"): HTML (a command in <code>) or plain text.
std::string HowToGetDictionary(const std::string &neededFor, const TSourceNotes &notes, bool html);
