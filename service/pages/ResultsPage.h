#pragma once
// The service's pages: each page as text, and its answer to a request.
//
// The results pages of the local results service, as UTF-8 text: the
// results page that the program reads its count from (and a person reads
// in a browser), the document view, the search form a browser starts from,
// and the short pages of what was not found.
// Whatever comes from a keyword or a document goes in as text, never as
// markup.

#include "index/SearchIndex.h"
#include "service/http/PageText.h"
#include "service/pages/SourceNotes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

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
