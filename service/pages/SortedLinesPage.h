#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The results page's lines sorted by their context (並べ替え 右1 … 左3):
// the places of a keyword in the first documents that hold it, up to a
// number, in one table sorted by the first, second or third word to the
// right or to the left of each, then by the words beyond it, then in the
// documents' order; each line with the document it is in. The words are
// the kept ones; a document whose words are not kept sorts as it stands.
// The export sorts every line up to its limit.

#include "service/pages/ResultsPage.h"
#include "service/search/CorpusSearch.h"
#include "words/DocumentWords.h"

#include <string>
#include <vector>

struct TSortedLine {
    long long id = 0; // the document's
    std::string title;
    TConcordanceLine line;
    TLineContext context;
};

// Lines gathered to sort, at most.
inline constexpr std::size_t MaxSortedLines = 1000;

// The lines of a keyword's first documents, up to MaxSortedLines, with
// their contexts; more says whether places were left; withoutWords
// whether some document's words were not known.
std::vector<TSortedLine> GatherLines(const TCorpusSearch &corpus, const std::string &keyword, bool &more,
                                     bool &withoutWords);

// The page of the lines in the order given.
std::string SortedLinesPage(const std::string &keyword, const TSearchResult &result,
                            const std::vector<TSortedLine> &lines, const std::vector<std::size_t> &order,
                            const TContextSort &sort, bool more, bool withoutWords);
