#pragma once
// Every place a keyword's terms occur, as a table to download: a line for
// each, with the source (named as on the results page), the document's
// title, the text before, the match and the text after. Written a part at
// a time, so that an export of many lines is sent as it is made, in
// bounded memory; at most a limit of lines, which a user sets.

#include "service/ResultsPage.h"
#include "service/ResultsService.h"

#include <string>

class TConcordanceExport {
public:
    // separator ',' writes CSV (UTF-8 with a byte order mark), '\t' TSV.
    TConcordanceExport(std::string keyword, char separator, long long limit, TSourceNotes notes);

    // The next part of the table, from the documents the corpus lists
    // after those of the last part; empty once every line is written or
    // the limit is reached.
    std::string Next(const TCorpusSearch &corpus);

    // Documents listed for one part.
    static constexpr std::size_t PartDocuments = 20;

private:
    std::string keyword_;
    char separator_;
    long long limit_;
    TSourceNotes notes_;
    bool started_ = false;
    bool done_ = false;
    long long start_ = 0; // the next document's place in the listing
    long long lines_ = 0;
};
