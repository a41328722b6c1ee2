// /compare: the comparison of a list of keywords. The list comes in a
// form's body (or a query for a short one, or JSON from a script), the
// sorting and the download asked by the form's buttons.
#include "service/http/Compression.h"
#include "service/http/HtmlAnswer.h"
#include "service/http/PageText.h"
#include "service/http/RequestReaders.h"
#include "service/pages/ComparePage.h"
#include "service/pages/CompareRequest.h"
#include "service/pages/LemmaPage.h"
#include "service/pages/Pages.h"

#include <algorithm>
#include <climits>

namespace {

// The comparison of what a request asks, in the form it asks for.
void AnswerComparison(const TResultsService &service, TPageContext &context, const httplib::Request &request,
                      httplib::Response &response, const TCompareAsked &asked)
{
    if (!asked.error.empty())
        return service.SendRefused(request, response, 400, asked.error);
    const auto field = [&asked](const char *name) {
        const auto it = asked.fields.find(name);
        return it == asked.fields.end() ? std::string() : it->second;
    };
    const std::string list = field("k");
    const std::string by = field("by");
    if (!by.empty() && by != "string" && by != "lemma")
        return service.SendRefused(request, response, 400, BadCountingText);
    std::string note;
    const std::vector<std::string> keywords = ComparedKeywords(list, note);
    TComparison comparison;
    const TCorpusSearch &corpus = context.corpus;
    comparison.byLemma = by == "lemma" && corpus.lemmas;
    {
        const std::lock_guard<std::mutex> one(context.searching);
        for (const std::string &keyword : keywords) {
            // The counts alone: no document is listed.
            TCompareRow row{keyword, {}, {}};
            if (!comparison.byLemma) {
                row.result = CountsOf(corpus, keyword);
            } else {
                const TLemmaCounter::TAnswer answer = corpus.lemmas(keyword);
                row.result = LemmaResult(LemmaFrame(corpus, keyword, answer, true), answer);
                row.lemma = LemmaText(answer);
                for (const std::string &source : answer.count.withoutLemmas)
                    if (std::find(comparison.notCounted.begin(), comparison.notCounted.end(), source) ==
                        comparison.notCounted.end())
                        comparison.notCounted.push_back(source);
            }
            for (const TSourceCount &source : row.result.sources)
                if (std::find(comparison.sources.begin(), comparison.sources.end(), source.path) ==
                    comparison.sources.end())
                    comparison.sources.push_back(source.path);
            comparison.rows.push_back(std::move(row));
        }
    }
    // sort (pressed) or sorted (as the page stood): a column, "r" before
    // it the other way round; none keeps the list's order.
    std::string sort = asked.fields.count("sort") ? field("sort") : field("sorted");
    const bool reversed = !sort.empty() && sort.front() == 'r';
    const long long column = std::min<long long>(NumberText(sort.substr(reversed ? 1 : 0), -1), INT_MAX);
    SortComparison(comparison, static_cast<int>(column), reversed);
    const TSourceNotes notes = context.SourceNotes();
    const std::string format = field("format");
    if (format == "csv" || format == "tsv") {
        response.set_header("Content-Disposition", "attachment; filename=\"hittally-compare." + format + "\"");
        response.set_content(CompareTable(comparison, format == "csv" ? ',' : '\t', notes),
                             format == "csv" ? "text/csv; charset=UTF-8" : "text/tab-separated-values; charset=UTF-8");
        return SendAsPrepared(request, response);
    }
    if (format == "json") {
        response.set_header("Cache-Control", "no-store");
        response.set_content(CompareJson(comparison, note, notes), "application/json");
        return SendAsPrepared(request, response);
    }
    SendHtml(request, response, ComparePage(list, comparison, static_cast<int>(column), reversed, note, notes));
}

} // namespace

void ServeComparePage(TResultsService &service, TPageContext &context)
{
    // The comparison is the page that takes long lists: a refusal of a
    // request over the limits says how to send one.
    service.SetRefusalAdvice({"比べるキーワードは 1 行に 1 語、" + WithSeparators(MaxComparedKeywords) +
                                  " 語まで、1 語 " + WithSeparators(MaxComparedKeywordBytes) + " バイトまでです。",
                              "長いキーワードの一覧は、比較のページのフォームから送ってください。",
                              "<p><a href=\"/compare\">キーワードの比較へ</a></p>\n"});
    service.HandlePage("/compare", [&service, &context](const httplib::Request &request, httplib::Response &response) {
        AnswerComparison(service, context, request, response, ReadCompareRequest(request.params, {}, {}, {}));
    });
    // The body is read here rather than by the HTTP library, which reads a
    // form of at most 8 KB (about 250 Japanese keywords) and leaves a
    // multipart form's fields out of the parameters.
    service.HandleForm("/compare", [&service, &context](const httplib::Request &request, httplib::Response &response,
                                                        const httplib::ContentReader &reader) {
        std::string body;
        std::vector<TFormPart> parts;
        const bool read = request.is_multipart_form_data()
                              ? reader(
                                    [&parts](const httplib::MultipartFormData &part) {
                                        parts.push_back({part.name, part.content_type, {}});
                                        return parts.size() <= MaxFormFields;
                                    },
                                    [&parts](const char *data, std::size_t length) {
                                        parts.back().bytes.append(data, length);
                                        return true;
                                    })
                              : reader([&body](const char *data, std::size_t length) {
                                    body.append(data, length);
                                    return true;
                                });
        if (!read)
            // The reader says 413 for a body over the limit.
            return service.SendRefused(request, response, response.status == 413 ? 413 : 400,
                                       "フォームの形が崩れています。");
        AnswerComparison(service, context, request, response,
                         ReadCompareRequest(request.params, request.get_header_value("Content-Type"), body, parts));
    });
}
