// /around: what surrounds a keyword, the sequences that follow and precede
// it and the words near it, read from the words kept beside the index; a
// page sent as the counting goes on, or a table or JSON once it is done.
#include "service/http/Compression.h"
#include "service/http/HtmlAnswer.h"
#include "service/pages/AroundPage.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"

#include <chrono>

void ServeAroundPage(TResultsService &service, TPageContext &context)
{
    service.HandlePage("/around", [&service, &context](const httplib::Request &request, httplib::Response &response) {
        const TAroundQuery query = ReadAroundQuery(request.params);
        if (!query.error.empty())
            return service.SendRefused(request, response, 400, query.error);
        const std::vector<std::string> terms = KeywordTerms(query.asked.keyword);
        if (terms.empty()) {
            response.status = 400;
            return SendHtml(request, response, NoKeywordPage());
        }
        TAroundState state;
        state.dictionary = context.corpus.dictionary && context.corpus.dictionary();
        state.severalTerms = terms.size() > 1;
        // The words are read beside the counting: a list of a common
        // keyword takes its time without holding up the counts.
        const auto count = [&service, &context, query, terms, state](const TAroundProgress &progress) {
            TAroundResult result;
            if (state.severalTerms || !context.corpus.matches)
                return result;
            std::vector<TShardMatches> shards;
            {
                const std::lock_guard<std::mutex> one(context.searching);
                shards = context.corpus.matches(query.asked.keyword);
            }
            TAroundAsked asked = query.asked;
            asked.keyword = terms.front();
            result =
                CountAround(shards, asked, std::chrono::steady_clock::now() + AroundTimeLimit, context.words, progress);
            service.Touch();
            return result;
        };
        const TSourceNotes notes = context.SourceNotes();
        if (query.format.empty()) {
            // The page's head goes out at once, then a line about every
            // second while the counting goes on, then the lists.
            response.set_header("Cache-Control", "no-store");
            response.set_chunked_content_provider(
                "text/html; charset=UTF-8", [query, state, notes, count](std::size_t, httplib::DataSink &sink) {
                    const std::string head = AroundPageHead(query);
                    bool open = sink.write(head.data(), head.size());
                    const TAroundResult result = count([&](long long read, long long documents) {
                        const std::string line = AroundProgressLine(read, documents);
                        open = open && sink.write(line.data(), line.size());
                    });
                    const std::string body = AroundPageBody(query, result, state, notes);
                    if (open && sink.write(body.data(), body.size()))
                        sink.done();
                    return open;
                });
            return;
        }
        const TAroundResult result = count({});
        if (query.format == "csv" || query.format == "tsv") {
            response.set_header("Content-Disposition",
                                "attachment; filename=\"hittally-around-" + query.list + "." + query.format + "\"");
            response.set_content(AroundTable(query, result, query.format == "csv" ? ',' : '\t', notes),
                                 query.format == "csv" ? "text/csv; charset=UTF-8"
                                                       : "text/tab-separated-values; charset=UTF-8");
            return SendAsPrepared(request, response);
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(AroundJson(query, result, state, notes), "application/json");
        SendAsPrepared(request, response);
    });
}
