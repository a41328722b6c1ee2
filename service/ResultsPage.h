#pragma once
// The pages of the local results service, as UTF-8 text: the results page
// that the program reads its count from (and a person reads in a browser),
// the document view, and the short pages of the service's refusals.
// Whatever comes from a keyword or a document goes in as text, never as
// markup.

#include "index/SearchIndex.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// What a results page says of the sources beyond their indexes.
struct TSourceNotes {
    // The attributions the licences of the sources ask for.
    std::vector<std::string> credits;
    // The names of corpora fetched from the catalogue, by source path;
    // any other source goes by its file's or folder's name.
    std::map<std::string, std::string> names;
};

// What follows for a source whose words are not cut yet: they are cut
// after its index, or, where it is kept without them, when the sources
// window is asked to.
inline constexpr const char *WordsFollowText = "語の読み取りが終わると数えます。語を読み取らずに置いた検索対象は、"
                                               "検索対象の画面の「語を読み取る」で読み取ります。";

// The results page for keyword: the count, how long the search took, the
// index's size and the count per million documents, each source's part
// with its own per million, the matches listed from result.start with two
// concordance lines each, and links to the previous and next ten. A result
// without matches gives the no-hits page. The credits of the notes are
// named at the page's foot.
std::string RenderResultsPage(const std::string &keyword, const TSearchResult &result, const TSourceNotes &notes = {});

// The line at a results page's foot that names the credits of the notes;
// empty where there are none.
std::string CreditsLine(const TSourceNotes &notes);

// A results page that shows count as it stands (a test's page can show any
// count text there), listing result.first.
std::string ResultsPage(const std::string &keyword, const std::string &count, const TSearchResult &result = {},
                        const std::map<std::string, std::string> &names = {});

// The search form at the head of the results pages; by, where given, the
// way of counting it keeps.
std::string SearchForm(const std::string &keyword, const char *by = nullptr);
// Each source's part of the count, with its share per million of its own
// documents, and when counted, its occurrences and their share per million
// of its characters.
std::string SourceRows(const TSearchResult &result, const std::map<std::string, std::string> &names);
// How many times the keyword occurs, when counted; else the way to ask.
std::string OccurrenceLine(const std::string &keyword, const TSearchResult &result);

// The links that sort lines by their context (link, then "&sort=R1" …),
// the current sort in bold ("R1" … "L3", or empty for the documents'
// order).
std::string SortLinks(const std::string &link, const std::string &current);

// A source's name on a page: a fetched corpus's name, else its file's or
// folder's.
std::string SourceName(const std::string &path, const std::map<std::string, std::string> &names);
std::string NoHitsPage(const std::string &keyword);
// An export asked for without a keyword.
std::string NoKeywordPage();

// One document: title, source, and every place the terms occur; where
// the lines can be sorted by their context, sorted says how they are
// ("R1" to "R3", "L1" to "L3", or empty for the document's order).
std::string DocumentPage(const std::string &keyword, const TDocumentView &document,
                         const std::optional<std::string> &sorted = std::nullopt);
// A document id that leads nowhere.
std::string NoDocumentPage();
// The search form a browser starts from.
std::string HomePage();
// A request without the owner's key or cookie.
std::string ForbiddenPage();

// A keyword as a query value (UTF-8, percent-encoded).
std::string QueryValue(const std::string &text);

// 1234567 as "1,234,567".
std::string WithSeparators(long long value);
// A figure with one decimal, as "1,234.5".
std::string OneDecimal(double value);

// The head every page of the service starts with (its title already
// escaped), with style rules of the page's own after the shared ones.
std::string PageHead(const std::string &title, const char *charset, const std::string &style);

// A page's text in Shift_JIS: characters the code page cannot hold as
// character references, so the page shows them as they are.
std::string ShiftJisPage(const std::string &utf8);
