// /export: every place a keyword occurs, as a table sent as it is made.
#include "service/http/HtmlAnswer.h"
#include "service/http/RequestReaders.h"
#include "service/pages/ConcordanceExport.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"

#include <algorithm>
#include <memory>

// Checks the request first, then hands the library a provider that it calls again and again, each
// call making one part; a keyword without terms is answered before the headers of a download are
// set.
void ServeExport(TResultsService &service, TPageContext &context)
{
    service.HandlePage("/export", [&service, &context](const httplib::Request &request, httplib::Response &response) {
        const std::string keyword = request.get_param_value("q");
        if (KeywordTerms(keyword).empty()) {
            response.status = 400;
            return SendHtml(request, response, NoKeywordPage());
        }
        const bool csv = request.get_param_value("format") == "csv";
        // A number below 1 becomes 1, and 5000000 becomes 1000000.
        const long long limit = std::clamp(NumberParameter(request, "limit", DefaultExportLines), 1LL, MaxExportLines);
        std::optional<TContextSort> sort;
        if (!ReadSortParameter(service, request, response, sort))
            return;
        // Shared because the provider runs after this handler has returned, and because a
        // std::function needs a copyable callable while the export, holding a unique_ptr, cannot
        // be copied.
        auto lines =
            std::make_shared<TConcordanceExport>(keyword, csv ? ',' : '\t', limit, context.SourceNotes(), sort);
        response.set_header("Content-Disposition",
                            std::string("attachment; filename=\"hittally-lines.") + (csv ? "csv" : "tsv") + "\"");
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(csv ? "text/csv; charset=UTF-8"
                                                  : "text/tab-separated-values; charset=UTF-8",
                                              [&service, &context, lines](std::size_t, httplib::DataSink &sink) {
                                                  std::string part;
                                                  {
                                                      // Held for one part only and let go before the
                                                      // write, so a slow download does not keep the other
                                                      // pages from the corpus.
                                                      const std::lock_guard<std::mutex> one(context.searching);
                                                      service.Touch();
                                                      part = lines->Next(context.corpus);
                                                  }
                                                  // A part may be empty while the lines a limit
                                                  // left out are counted.
                                                  if (part.empty()) {
                                                      // The last part is written first; the call after it
                                                      // comes back empty with Done true and ends the
                                                      // transfer. An empty part before that writes nothing
                                                      // and returns true, so the library asks again.
                                                      if (lines->Done())
                                                          sink.done();
                                                      return true;
                                                  }
                                                  return sink.write(part.data(), part.size());
                                              });
    });
}
