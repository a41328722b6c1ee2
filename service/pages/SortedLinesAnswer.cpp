// The results page's lines sorted by their context (/hws/search?sort=…).
#include "service/http/HtmlAnswer.h"
#include "service/pages/Pages.h"
#include "service/pages/SortedLinesPage.h"

void AnswerSortedLines(TPageContext &context, const httplib::Request &request, httplib::Response &response,
                       const std::string &keyword, const TContextSort &sort)
{
    // The lines of the first documents, sorted by their context.
    TSearchResult found;
    std::vector<TSortedLine> lines;
    bool more = false;
    bool withoutWords = false;
    {
        const std::lock_guard<std::mutex> one(context.searching);
        found = context.corpus.search(keyword, 0);
        lines = GatherLines(context.corpus, keyword, more, withoutWords);
    }
    std::vector<TLineContext> contexts;
    contexts.reserve(lines.size());
    for (const TSortedLine &line : lines)
        contexts.push_back(line.context);
    SendHtml(request, response,
             SortedLinesPage(keyword, found, lines, SortedByContext(contexts, sort), sort, more, withoutWords));
}
