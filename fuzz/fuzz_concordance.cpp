// The concordance of a document and the pages that show it: whatever a
// document and a keyword hold, the lines are whole UTF-8 characters of the
// document, no longer than their context allows, and the page that shows
// them holds none of their text as markup.
#include "FuzzCheck.h"
#include "corpus/Concordance.h"
#include "service/pages/ResultsPage.h"
#include "text/Utf8.h"

#include <cstdint>
#include <string>

namespace {

std::size_t Characters(const std::string &utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

// Input: the keyword's length in one byte, the keyword, then the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t keywordLength = std::min<std::size_t>(data[0], size - 1);
    const std::string keyword(reinterpret_cast<const char *>(data + 1), keywordLength);
    const std::string text(reinterpret_cast<const char *>(data + 1 + keywordLength), size - 1 - keywordLength);
    const std::vector<std::string> terms = KeywordTerms(keyword);
    const TConcordance found = FindConcordance(text, terms, 3);
    FUZZ_CHECK(found.lines.size() <= 3);
    FUZZ_CHECK(found.occurrences >= static_cast<long long>(found.lines.size()));
    FUZZ_CHECK(found.occurrences <= static_cast<long long>(text.size()));
    for (const TConcordanceLine &line : found.lines) {
        FUZZ_CHECK(!line.match.empty());
        FUZZ_CHECK(IsValidUtf8(line.before) && IsValidUtf8(line.match) && IsValidUtf8(line.after));
        FUZZ_CHECK(Characters(line.before) <= ConcordanceContext && Characters(line.after) <= ConcordanceContext);
        FUZZ_CHECK(line.before.find('\n') == std::string::npos && line.after.find('\n') == std::string::npos);
    }

    // Read a small window at a time, the same lines as read at once.
    const TConcordance all = FindConcordance(text, terms, text.size() + 1);
    TOccurrenceReader reader(text, terms, 1 + data[0] % 32);
    std::size_t read = 0;
    for (TConcordanceLine line; reader.Next(line); ++read) {
        FUZZ_CHECK(read < all.lines.size());
        FUZZ_CHECK(line.before == all.lines[read].before && line.match == all.lines[read].match &&
                   line.after == all.lines[read].after);
    }
    FUZZ_CHECK(read == all.lines.size() && static_cast<long long>(read) == all.occurrences);

    TDocumentView view;
    view.title = text.substr(0, 64);
    view.source = keyword;
    view.concordance = found;
    const std::string page = DocumentPage(keyword, view);
    TSearchResult result;
    result.count = 1;
    result.first = {{1, view.title, keyword, found.lines}};
    const std::string results = ShiftJisPage(RenderResultsPage(keyword, result));
    // Markup comes only from the page itself: text never opens a tag.
    for (const std::string &shown : {page, results})
        FUZZ_CHECK(shown.find("<script") == std::string::npos && shown.find("<iframe") == std::string::npos &&
                   shown.find("<img") == std::string::npos);
    return 0;
}
