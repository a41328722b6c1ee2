/*
 * Collects the places where a keyword occurs as separate lines with the words around them, and
 * lays them out as one table. GatherLines goes through the listing part by part and opens each
 * listed document. The sorting lies between the two functions, with the caller, who hands
 * SortedLinesPage the lines untouched and their order as indexes into them. The flags more and
 * withoutWords, set while gathering, decide which notices the page shows.
 */
#include "service/pages/SortedLinesPage.h"

#include "service/http/HtmlEscape.h"

// Both flags are set afresh here, so what the caller had in them does not matter. The lines come
// back in the order of the listing, and within a document in the order of its concordance.
std::vector<TSortedLine> GatherLines(const TCorpusSearch &corpus, const std::string &keyword, bool &more,
                                     bool &withoutWords)
{
    std::vector<TSortedLine> lines;
    more = false;
    withoutWords = false;
    constexpr std::size_t Part = 20; // documents listed at a time
    for (long long start = 0;; start += static_cast<long long>(Part)) {
        const TSearchResult part =
            corpus.listing ? corpus.listing(keyword, start, Part) : corpus.search(keyword, start);
        for (const TFoundDocument &found : part.first) {
            // A listed document that cannot be opened is passed over; the others still give their
            // lines.
            const std::optional<TDocumentView> document = corpus.document(found.id, keyword);
            if (!document)
                continue;
            std::optional<std::vector<TLineContext>> contexts;
            if (corpus.contexts)
                contexts = corpus.contexts(found.id, keyword);
            // Once set it stays set: one document without words is enough for the notice.
            withoutWords = withoutWords || !contexts;
            const std::vector<TConcordanceLine> &view = document->concordance.lines;
            for (std::size_t i = 0; i < view.size(); ++i) {
                // Looked at before a line is added, so exactly 1,000 lines do not set more by
                // themselves; the 1,001st does, and ends the gathering.
                if (lines.size() == MaxSortedLines) {
                    more = true;
                    return lines;
                }
                TSortedLine line{found.id, document->title, view[i], {}};
                // The contexts are matched to the lines by position. A line beyond their end keeps
                // an empty context.
                if (contexts && i < contexts->size())
                    line.context = (*contexts)[i];
                lines.push_back(std::move(line));
            }
            // A document's view can hold fewer lines than it has occurrences, and those are left
            // out as well.
            more = more || static_cast<std::size_t>(document->concordance.occurrences) > view.size();
        }
        // An empty part ends the loop even where the count promises more, or it would never end.
        // With 45 documents in full parts of 20, the third starts at 40 and 40 + 5 reaches the
        // count.
        if (part.first.empty() || start + static_cast<long long>(part.first.size()) >= part.count)
            return lines;
    }
}

// result gives only the count at the head; the rows come from lines and order.
std::string SortedLinesPage(const std::string &keyword, const TSearchResult &result,
                            const std::vector<TSortedLine> &lines, const std::vector<std::size_t> &order,
                            const TContextSort &sort, bool more, bool withoutWords)
{
    const std::string k = EscapeHtml(keyword);
    const std::string name = ContextSortName(sort);
    std::string page = PageHead(k + " - 並べ替えた一致箇所", "UTF-8",
                                "<style>table.kwic td.doc{width:20%;font-family:sans-serif;font-size:.85em}"
                                "table.kwic td.before,table.kwic td.after{width:35%}</style>\n") +
                       SearchForm(keyword) + "<div id=\"header\"><b>" + k + "</b> の一致箇所（" +
                       (sort.right ? "右 " : "左 ") + std::to_string(sort.position) +
                       " 語目で並べ替え）</div>\n<p class=\"stats\">" + k + " に一致する<b>日本語</b>のページ 約 <b>" +
                       WithSeparators(result.count) + "</b> 件</p>\n" +
                       SortLinks("/hws/search?q=" + QueryValue(keyword), name);
    if (more)
        page += "<p class=\"corpus\">最初の " + WithSeparators(static_cast<long long>(lines.size())) +
                " 箇所を並べ替えています。すべての箇所は <a href=\"/export?q=" + QueryValue(keyword) +
                "&amp;format=csv&amp;sort=" + name + "\">書き出し（CSV）</a>で並べ替えられます。</p>\n";
    if (withoutWords)
        page +=
            "<p class=\"note\">語がまだ読み取られていない文書の行は、並べ替えずに先頭に出現順で置いています。</p>\n";
    page += "<table class=\"kwic\">\n";
    // The indexes are used unchecked, so order has to be made from these same lines.
    for (const std::size_t i : order) {
        const TSortedLine &line = lines[i];
        page += "<tr><td class=\"before\"><span>" + EscapeHtml(line.line.before) +
                "</span></td><td class=\"match\"><mark>" + EscapeHtml(line.line.match) +
                "</mark></td><td class=\"after\">" + EscapeHtml(line.line.after) +
                "</td><td class=\"doc\"><a href=\"/doc?id=" + std::to_string(line.id) +
                "&amp;q=" + QueryValue(keyword) + "&amp;sort=" + name + "\">" + EscapeHtml(line.title) +
                "</a></td></tr>\n";
    }
    return page + "</table>\n</body></html>\n";
}
