#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// What several pages read from a request the same way: a number, the sort
// of lines by a word of their context, and the way of counting. A value
// that does not read is refused in words (400) by the reader itself.

#include "service/http/ResultsService.h"
#include "words/DocumentWords.h"

#include <httplib.h>

#include <optional>
#include <string>

// A text of digits only as a number, or the fallback.
long long NumberText(const std::string &text, long long fallback);

// A query value of digits only, or the fallback.
long long NumberParameter(const httplib::Request &request, const char *name, long long fallback);

// Lines sorted by a word of their context, as a request asks: R1 to R3
// to the right, L1 to L3 to the left, or none; false (answered) for a
// sort the service does not know.
bool ReadSortParameter(const TResultsService &service, const httplib::Request &request, httplib::Response &response,
                       std::optional<TContextSort> &sort);

// Why a way of counting is refused.
inline constexpr const char *BadCountingText = "by（数え方）は string（文字列）か lemma（語彙素）です。";

// The way of counting a request asks for: by string (the default) or by
// lemma; false, having answered 400, for anything else.
bool ReadCountingParameter(const TResultsService &service, const httplib::Request &request, httplib::Response &response,
                           bool &byLemma);
