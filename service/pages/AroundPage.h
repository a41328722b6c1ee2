#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The page of what surrounds a keyword (前後の語): the sequences that
// follow it and that precede it, and the words near it, each row linked to
// its own results page and ready to be compared; and the same lists as
// CSV, TSV and JSON. What comes from the text goes in as text, never as
// markup, and a cell a spreadsheet would run as a formula is written as
// text.

#include "service/pages/ResultsPage.h"
#include "words/Around.h"

#include <chrono>
#include <map>
#include <string>

// What surrounds a keyword is counted for at most this long; past it the
// page says how far it got.
inline constexpr std::chrono::seconds AroundTimeLimit{60};

// What a request asks of the lists, read from its query; error says in
// Japanese which value does not read.
struct TAroundQuery {
    TAroundAsked asked;
    std::string sort = "count"; // the collocates': count, logdice or mi
    long long limit = 100;      // rows of each list
    std::string format;         // empty (the page), csv, tsv or json
    std::string list;           // which list a table holds: following, preceding or collocates
    std::string error;
    static constexpr long long MaxLimit = 100000;
};
TAroundQuery ReadAroundQuery(const std::multimap<std::string, std::string> &query);

// What the page says beside the lists: whether the dictionary is
// installed (a source without words is told how to get them), and whether
// the keyword has several terms (the lists are for one).
struct TAroundState {
    bool dictionary = true; // UniDic is installed
    bool severalTerms = false;
};

// The page, whole; or its head (sent before the counting, which may take
// a while), the lines that tell how far the counting has come, and the
// rest once it is done.
std::string AroundPage(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                       const TSourceNotes &notes);
std::string AroundPageHead(const TAroundQuery &query);
std::string AroundProgressLine(long long read, long long documents);
std::string AroundPageBody(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                           const TSourceNotes &notes);
std::string AroundJson(const TAroundQuery &query, const TAroundResult &result, const TAroundState &state,
                       const TSourceNotes &notes);
// One list as a table: separator ',' gives CSV (UTF-8 with a byte order
// mark), '\t' TSV.
std::string AroundTable(const TAroundQuery &query, const TAroundResult &result, char separator,
                        const TSourceNotes &notes);
