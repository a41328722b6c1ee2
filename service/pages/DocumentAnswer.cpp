// /doc: one document with every place the keyword's terms occur, its
// lines sorted by their context where the document's words are kept.
#include "service/http/HtmlAnswer.h"
#include "service/http/RequestReaders.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"

void ServeDocumentPage(TResultsService &service, TPageContext &context)
{
    service.HandlePage("/doc", [&service, &context](const httplib::Request &request, httplib::Response &response) {
        const long long id = NumberParameter(request, "id", 0);
        const std::string keyword = request.get_param_value("q");
        std::optional<TContextSort> sort;
        if (!ReadSortParameter(service, request, response, sort))
            return;
        std::optional<TDocumentView> document;
        std::optional<std::vector<TLineContext>> contexts;
        {
            const std::lock_guard<std::mutex> one(context.searching);
            document = context.corpus.document(id, keyword);
            if (document && context.corpus.contexts)
                contexts = context.corpus.contexts(id, keyword);
        }
        if (!document) {
            response.status = 404;
            return SendHtml(request, response, NoDocumentPage());
        }
        // The lines and the kept words find the same places in the same
        // order: each line has its context.
        std::optional<std::string> sorted;
        if (contexts) {
            sorted = sort ? ContextSortName(*sort) : std::string();
            std::vector<TConcordanceLine> &lines = document->concordance.lines;
            contexts->resize(lines.size());
            if (sort) {
                std::vector<TConcordanceLine> ordered;
                for (const std::size_t i : SortedByContext(*contexts, *sort))
                    ordered.push_back(std::move(lines[i]));
                lines = std::move(ordered);
            }
        }
        SendHtml(request, response, DocumentPage(keyword, *document, sorted));
    });
}
