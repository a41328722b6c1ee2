// /hws/search: the results page, as the program and a browser ask for it;
// by lemma and sorted by the lines' context, the other forms answer it.
#include "service/http/HtmlAnswer.h"
#include "service/http/RequestReaders.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"

#include <algorithm>
#include <chrono>

namespace {

// The deepest a results page pages: a start past it reads as it.
constexpr long long MaxStart = 1000000000;

} // namespace

void ServeResultsPage(TResultsService &service, TPageContext &context)
{
    service.HandlePage(
        "/hws/search", [&service, &context](const httplib::Request &request, httplib::Response &response) {
            service.Delay();
            const std::string keyword = request.get_param_value("q");
            bool byLemma = false;
            if (!ReadCountingParameter(service, request, response, byLemma))
                return;
            // How many times the keyword occurs is counted when asked for: it
            // costs about another count.
            const bool occurrences = request.get_param_value("occurrences") == "1";
            if (byLemma && context.corpus.lemmas)
                return AnswerByLemma(context, request, response, keyword, occurrences);
            std::optional<TContextSort> sort;
            if (!ReadSortParameter(service, request, response, sort))
                return;
            if (sort)
                return AnswerSortedLines(context, request, response, keyword, *sort);
            const long long start = std::min(NumberParameter(request, "start", 0), MaxStart);
            TSearchResult found;
            {
                const std::lock_guard<std::mutex> one(context.searching);
                const auto began = std::chrono::steady_clock::now();
                found = context.corpus.search(keyword, start);
                if (occurrences && context.corpus.occurrences && found.count > 0)
                    context.corpus.occurrences(keyword, found);
                found.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            }
            SendHtml(request, response, RenderResultsPage(keyword, found, context.SourceNotes()), true);
        });
}
