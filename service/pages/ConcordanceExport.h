#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// Every place a keyword's terms occur, as a table to download: a line for
// each, with the source (named as on the results page), the document's
// title, the text before, the match and the text after. Every place of
// every document, however many a document holds and however long it is,
// up to a limit of lines that a user sets; an export the limit stopped
// says in its last line how many lines it left out. Written a part at a
// time, so that an export of many lines is sent as it is made, in bounded
// memory. Sorted by a word of the context, the lines up to the limit are
// gathered first (still a part at a time), then sorted and written.

#include "corpus/Concordance.h"
#include "service/pages/ResultsPage.h"
#include "service/search/CorpusSearch.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Lines of an export unless a user asks for more or fewer, and at most.
inline constexpr long long DefaultExportLines = 10000;
inline constexpr long long MaxExportLines = 1000000;

class TConcordanceExport {
public:
    // separator ',' writes CSV (UTF-8 with a byte order mark), '\t' TSV.
    TConcordanceExport(std::string keyword, char separator, long long limit, TSourceNotes notes,
                       std::optional<TContextSort> sort = std::nullopt);

    // The next part of the table; empty when this call wrote nothing
    // (counting what the limit left out), or once it is all written.
    std::string Next(const TCorpusSearch &corpus);
    bool Done() const { return done_; }

    // Documents listed at a time, and lines written in one part at most.
    static constexpr std::size_t PartDocuments = 20;
    static constexpr std::size_t PartLines = 2000;

private:
    struct TListed {
        long long id = 0;
        std::string head; // the source's and the title's cells
    };
    // The next document's reader, from the listing; false once every
    // document is read.
    bool NextDocument(const TCorpusSearch &corpus);
    // The lines the limit left out, counted a part at a time; true once
    // they all are.
    bool CountLeftOut(const TCorpusSearch &corpus);
    std::string LeftOutLine() const;
    // A line of the table, and the context it is sorted by.
    std::string Line(const TConcordanceLine &line) const;
    const TLineContext &ContextOfNext();
    void SortGathered();

    std::string keyword_;
    std::vector<std::string> terms_;
    char separator_;
    long long limit_;
    TSourceNotes notes_;
    bool started_ = false;
    bool done_ = false;
    long long start_ = 0; // the next document's place in the listing
    bool listedAll_ = false;
    std::deque<TListed> listed_;
    std::string head_; // the document being read
    std::unique_ptr<TOccurrenceReader> reader_;
    std::deque<TConcordanceLine> viewLines_; // where the corpus gives no whole texts
    long long lines_ = 0;
    long long leftOut_ = -1; // counted once the limit is reached
    std::optional<TContextSort> sort_;
    std::optional<std::vector<TLineContext>> contexts_; // of the document being read
    std::size_t occurrence_ = 0;                        // its next line's place among them
    std::vector<std::string> gathered_;                 // the lines to sort
    std::vector<TContextKey> gatheredKeys_;             // what each sorts by
    std::vector<std::size_t> order_;                    // once sorted
    bool sorted_ = false;
    std::size_t written_ = 0; // of them
};
