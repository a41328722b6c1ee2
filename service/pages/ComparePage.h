#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The comparison of a list of keywords, as a page of the local results
// service and as a table to download. Each keyword (one a line, as typed in
// the program's window) is counted in all sources and in each: documents,
// documents per million of the source's, occurrences, and occurrences per
// million characters of its text. The page's table sorts by any column and
// each measure has a bar chart drawn as inline SVG, so that the page needs
// no script and prints as shown. Whatever comes from a keyword or a path
// goes in as text, never as markup, and a cell a spreadsheet would run as
// a formula is written as text.

#include "service/pages/ResultsPage.h"

#include <cstddef>
#include <string>
#include <vector>

// At most this many keywords are compared, each of at most this many
// bytes; what is left out is said.
inline constexpr std::size_t MaxComparedKeywords = 1000;
inline constexpr std::size_t MaxComparedKeywordBytes = 1000;

// The keywords of a list, one a line: blank lines and repeats left out,
// and what went over the limits, which note then names.
std::vector<std::string> ComparedKeywords(const std::string &list, std::string &note);

struct TCompareRow {
    std::string keyword;
    TSearchResult result; // its occurrences counted
    // Counted by lemma: the lemmas (empty where it was counted as a
    // string, which cannot be cut into words).
    std::string lemma;
};

struct TComparison {
    std::vector<std::string> sources; // paths, in the order of their columns
    std::vector<TCompareRow> rows;
    bool byLemma = false; // counted by lemma (語彙素) rather than by string
    // Counted by lemma: the sources whose words are still being cut, whose
    // figures (and so the sums over every source) are not known yet.
    std::vector<std::string> notCounted{};
};

// The measures of each group of columns: all sources, then each source.
inline constexpr int Measures = 4;

// How many columns the table has: the keyword, then Measures per group.
int CompareColumns(const TComparison &comparison);

// Sorts the rows by a column (0 the keyword, then 1 + group * Measures +
// measure): keywords in ascending order of their text, figures the largest
// first, unknown figures last; reversed, the other way round. Rows that
// tie keep their order.
void SortComparison(TComparison &comparison, int column, bool reversed);

// The page: the list in its box, the note, the table sorted by column, the
// charts, and the buttons that sort and download.
std::string ComparePage(const std::string &list, const TComparison &comparison, int column, bool reversed,
                        const std::string &note, const TSourceNotes &notes);

// The comparison for scripts, as JSON: each keyword with its figures in
// all sources and in each (null where not known), the note, and the
// sources not counted yet ("not_counted").
std::string CompareJson(const TComparison &comparison, const std::string &note, const TSourceNotes &notes);

// The table as text: separator ',' gives CSV (UTF-8 with a byte order
// mark, so that spreadsheets set to Japanese read it as such), '\t' TSV.
// Unknown figures are empty cells, and a last line names the sources not
// counted yet.
std::string CompareTable(const TComparison &comparison, char separator, const TSourceNotes &notes);
