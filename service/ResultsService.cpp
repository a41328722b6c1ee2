#include "service/ResultsService.h"

#include "service/AroundPage.h"
#include "service/ComparePage.h"
#include "service/CompareRequest.h"
#include "service/Compression.h"
#include "service/ConcordanceExport.h"
#include "service/HtmlEscape.h"
#include "service/LemmaPage.h"
#include "service/ResultsPage.h"
#include "service/SortedLinesPage.h"

#include "owner/BrowserLanding.h"
#include "owner/OwnerKey.h"
#include "words/Around.h"
#include "words/WordCutter.h"

#include "system/CurrentUser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

// Wrapping one side in a string_view compares the characters, not the addresses, so a change to
// either name alone stops the build.
static_assert(std::string_view(TResultsService::TokenParameter) == BrowserTokenParameter,
              "the link the service hands out is the one it takes");

namespace {

// Counted from the making of the token; a link opened later is refused, and a new token has to be
// asked for.
constexpr auto TokenLife = std::chrono::minutes(2);
// Counted from the landing that made the session. Use does not extend it: HasSession reads the
// expiry and never moves it.
constexpr auto SessionLife = std::chrono::hours(12);
// The deepest a results page pages: a start past it reads as it.
constexpr long long MaxStart = 1000000000;

// Compares ASCII letters without regard to case. The form of std::equal with both ends gives false
// for different lengths instead of reading past the shorter, and the casts are needed because
// tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A text of digits only as a number, or the fallback.
long long NumberText(const std::string &text, long long fallback)
{
    long long value = 0;
    // from_chars skips no spaces and takes no plus sign. "12x" stops before the end, a number too
    // large for long long sets error, and "-5" parses but is turned away by the sign test, so each
    // of these gives the fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return fallback;
    return value;
}

// A query value of digits only, or the fallback.
long long NumberParameter(const httplib::Request &request, const char *name, long long fallback)
{
    // An absent parameter reads as an empty text, which NumberText turns into the fallback too.
    return NumberText(request.get_param_value(name), fallback);
}

// The pages are built in UTF-8 throughout; the charset is chosen here at the last step, so the
// converted bytes and the declared charset cannot differ. A status has to be set before the call
// by those who want other than the default.
void SendHtml(const httplib::Request &request, httplib::Response &response, const std::string &utf8Page,
              bool shiftJis = false)
{
    if (shiftJis)
        response.set_content(ShiftJisPage(utf8Page), "text/html; charset=Shift_JIS");
    else
        response.set_content(utf8Page, "text/html; charset=UTF-8");
    SendAsPrepared(request, response);
}

// A request the service does not read: its body too large (413), its
// address too long (414), or a body in no form it reads (400, why saying
// what), with the limits a comparison's list has.
std::string RefusedPage(int status, const std::string &why = {})
{
    std::string text;
    if (status == 413)
        text = "送られた内容が大きすぎます。一度に送れるのは " +
               WithSeparators(static_cast<long long>(TResultsService::MaxRequestBody / (1024 * 1024))) +
               " MB までです。比べるキーワードは 1 行に 1 語、" + WithSeparators(MaxComparedKeywords) +
               " 語まで、1 語 " + WithSeparators(MaxComparedKeywordBytes) + " バイトまでです。";
    else if (status == 414)
        text = "アドレスが長すぎます（" + WithSeparators(TResultsService::MaxRequestAddress) +
               " バイトまで）。長いキーワードの一覧は、比較のページのフォームから送ってください。";
    else
        text = "送られた内容を読めませんでした。" + why;
    // The whole text is escaped here, so a caller's why is passed as plain text and must not be
    // escaped beforehand.
    return PageHead("送られた内容を読めません", "UTF-8", "") + "<p>" + EscapeHtml(text) +
           "</p>\n<p><a href=\"/compare\">キーワードの比較へ</a></p>\n</body></html>\n";
}

// Lines sorted by a word of their context, as a request asks: R1 to R3
// to the right, L1 to L3 to the left, or none; false (answered) for a
// sort the service does not know.
bool ReadSortParameter(const httplib::Request &request, httplib::Response &response, std::optional<TContextSort> &sort)
{
    // Without the parameter sort stays empty, which callers read as the documents' own order.
    if (!request.has_param("sort"))
        return true;
    sort = ReadContextSort(request.get_param_value("sort"));
    if (sort)
        return true;
    // The answer is complete at this point; a caller that gets false must return without writing
    // to the response again.
    response.status = 400;
    SendHtml(request, response,
             RefusedPage(400, "sort は R1、R2、R3（右の 1〜3 語目）か L1、L2、L3（左の 1〜3 語目）です。"));
    return false;
}

constexpr const char *BadCountingText = "by（数え方）は string（文字列）か lemma（語彙素）です。";

// The way of counting a request asks for: by string (the default) or by
// lemma; false, having answered 400, for anything else.
bool ReadCountingParameter(const httplib::Request &request, httplib::Response &response, bool &byLemma)
{
    // Only an absent by means string. A by that is present but empty is neither of the two words
    // and gets the 400, whereas the comparison takes an empty one as string.
    const std::string by = request.has_param("by") ? request.get_param_value("by") : "string";
    byLemma = by == "lemma";
    if (by == "string" || byLemma)
        return true;
    response.status = 400;
    SendHtml(request, response, RefusedPage(400, BadCountingText));
    return false;
}

} // namespace

// The common part of both public constructors, which delegate to it: the checks and limits that
// hold whatever routes are added later.
TResultsService::TResultsService() : server_(std::make_unique<httplib::Server>())
{
    // Gives IdleSeconds a moment to count from before the first request has come.
    Touch();
    // A name other than the loopback's, or another port, means the request
    // was meant for someone else, or a web page has pointed a name of its
    // own at this machine: nothing is answered.
    server_->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        // Unhandled lets the routing go on; Handled ends the request here, so no route sees it and
        // the answer is a bare 421.
        if (FromLoopbackName(request))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 421;
        return httplib::Server::HandlerResponse::Handled;
    });
    // Answers go out at once instead of waiting on the client's
    // acknowledgement of the previous packet.
    server_->set_tcp_nodelay(true);
    // No request the service answers needs a larger body (a list of
    // 100,000 keywords to compare is a megabyte or two); a larger one is
    // refused before it is read into memory.
    server_->set_payload_max_length(MaxRequestBody);
    // What the HTTP library refuses before any handler sees it says so in
    // words, with the limit.
    server_->set_error_handler([](const httplib::Request &request, httplib::Response &response) {
        // The library calls this for error answers from the service's own handlers as well. The
        // test for an empty body keeps the page a handler has already written, such as the 400 or
        // 413 of a comparison.
        if ((response.status == 413 || response.status == 414) && response.body.empty())
            SendHtml(request, response, RefusedPage(response.status));
    });
}

TResultsService::TResultsService(Handler handler) : TResultsService()
{
    server_->Get("/hws/search",
                 [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
                     Touch();
                     handler(request, response);
                     SendAsPrepared(request, response);
                 });
    server_->Get(IdentityPath, [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(Identity) + " " + std::to_string(CurrentUserId()) + "\n", "text/plain");
    });
}

TResultsService::TResultsService(TCorpusSearch corpus, std::string ownerKey) : TResultsService()
{
    corpus_ = std::move(corpus);
    key_ = std::move(ownerKey);
    if (key_.empty())
        throw std::invalid_argument("the results service needs its owner's key");

    server_->Get("/hws/search", [this](const httplib::Request &request, httplib::Response &response) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
        if (delayMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        const std::string keyword = request.get_param_value("q");
        bool byLemma = false;
        if (!ReadCountingParameter(request, response, byLemma))
            return;
        // How many times the keyword occurs is counted when asked for: it
        // costs about another count.
        const bool occurrences = request.get_param_value("occurrences") == "1";
        if (byLemma && corpus_.lemmas) {
            TSearchResult found;
            TLemmaCounter::TAnswer answer;
            {
                const std::lock_guard<std::mutex> one(searching_);
                const auto began = Clock::now();
                answer = corpus_.lemmas(keyword);
                found = LemmaResult(FrameOf(keyword, answer, occurrences), answer);
                found.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            }
            return SendHtml(request, response, LemmaResultsPage(keyword, found, answer, SourceNotes()));
        }
        std::optional<TContextSort> sort;
        if (!ReadSortParameter(request, response, sort))
            return;
        if (sort) {
            // The lines of the first documents, sorted by their context.
            TSearchResult found;
            std::vector<TSortedLine> lines;
            bool more = false;
            bool withoutWords = false;
            {
                const std::lock_guard<std::mutex> one(searching_);
                found = corpus_.search(keyword, 0);
                lines = GatherLines(corpus_, keyword, more, withoutWords);
            }
            std::vector<TLineContext> contexts;
            contexts.reserve(lines.size());
            for (const TSortedLine &line : lines)
                contexts.push_back(line.context);
            return SendHtml(
                request, response,
                SortedLinesPage(keyword, found, lines, SortedByContext(contexts, *sort), *sort, more, withoutWords));
        }
        const long long start = std::min(NumberParameter(request, "start", 0), MaxStart);
        TSearchResult found;
        {
            const std::lock_guard<std::mutex> one(searching_);
            const auto began = Clock::now();
            found = corpus_.search(keyword, start);
            if (occurrences && corpus_.occurrences && found.count > 0)
                corpus_.occurrences(keyword, found);
            found.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        }
        SendHtml(request, response, RenderResultsPage(keyword, found, SourceNotes()), true);
    });
    server_->Get("/doc", [this](const httplib::Request &request, httplib::Response &response) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
        const long long id = NumberParameter(request, "id", 0);
        const std::string keyword = request.get_param_value("q");
        std::optional<TContextSort> sort;
        if (!ReadSortParameter(request, response, sort))
            return;
        std::optional<TDocumentView> document;
        std::optional<std::vector<TLineContext>> contexts;
        {
            const std::lock_guard<std::mutex> one(searching_);
            document = corpus_.document(id, keyword);
            if (document && corpus_.contexts)
                contexts = corpus_.contexts(id, keyword);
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
    // The comparison of a list of keywords: the list comes in a form's body
    // (or a query for a short one, or JSON from a script), the sorting and
    // the download asked by the form's buttons.
    const auto compare = [this](const httplib::Request &request, httplib::Response &response,
                                const TCompareAsked &asked) {
        if (!asked.error.empty()) {
            response.status = 400;
            return SendHtml(request, response, RefusedPage(400, asked.error));
        }
        const auto field = [&asked](const char *name) {
            const auto it = asked.fields.find(name);
            return it == asked.fields.end() ? std::string() : it->second;
        };
        const std::string list = field("k");
        const std::string by = field("by");
        if (!by.empty() && by != "string" && by != "lemma") {
            response.status = 400;
            return SendHtml(request, response, RefusedPage(400, BadCountingText));
        }
        std::string note;
        const std::vector<std::string> keywords = ComparedKeywords(list, note);
        TComparison comparison;
        comparison.byLemma = by == "lemma" && corpus_.lemmas;
        {
            const std::lock_guard<std::mutex> one(searching_);
            for (const std::string &keyword : keywords) {
                // The counts alone: no document is listed.
                TCompareRow row{keyword, {}, {}};
                if (!comparison.byLemma) {
                    row.result = CountsOf(keyword);
                } else {
                    const TLemmaCounter::TAnswer answer = corpus_.lemmas(keyword);
                    row.result = LemmaResult(FrameOf(keyword, answer, true), answer);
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
        const TSourceNotes notes = SourceNotes();
        const std::string format = field("format");
        if (format == "csv" || format == "tsv") {
            response.set_header("Content-Disposition", "attachment; filename=\"hittally-compare." + format + "\"");
            response.set_content(CompareTable(comparison, format == "csv" ? ',' : '\t', notes),
                                 format == "csv" ? "text/csv; charset=UTF-8"
                                                 : "text/tab-separated-values; charset=UTF-8");
            return SendAsPrepared(request, response);
        }
        if (format == "json") {
            response.set_header("Cache-Control", "no-store");
            response.set_content(CompareJson(comparison, note, notes), "application/json");
            return SendAsPrepared(request, response);
        }
        SendHtml(request, response, ComparePage(list, comparison, static_cast<int>(column), reversed, note, notes));
    };
    server_->Get("/compare", [this, compare](const httplib::Request &request, httplib::Response &response) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
        compare(request, response, ReadCompareRequest(request.params, {}, {}, {}));
    });
    // The body is read here rather than by the HTTP library, which reads a
    // form of at most 8 KB (about 250 Japanese keywords) and leaves a
    // multipart form's fields out of the parameters.
    server_->Post("/compare", [this, compare](const httplib::Request &request, httplib::Response &response,
                                              const httplib::ContentReader &reader) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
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
        if (!read) {
            // The reader says 413 for a body over the limit.
            if (response.status != 413)
                response.status = 400;
            return SendHtml(request, response, RefusedPage(response.status, "フォームの形が崩れています。"));
        }
        compare(request, response,
                ReadCompareRequest(request.params, request.get_header_value("Content-Type"), body, parts));
    });
    // Every place a keyword occurs, as a table sent as it is made.
    server_->Get("/export", [this](const httplib::Request &request, httplib::Response &response) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
        const std::string keyword = request.get_param_value("q");
        if (KeywordTerms(keyword).empty()) {
            response.status = 400;
            return SendHtml(request, response, NoKeywordPage());
        }
        const bool csv = request.get_param_value("format") == "csv";
        const long long limit = std::clamp(NumberParameter(request, "limit", DefaultExportLines), 1LL, MaxExportLines);
        std::optional<TContextSort> sort;
        if (!ReadSortParameter(request, response, sort))
            return;
        auto lines = std::make_shared<TConcordanceExport>(keyword, csv ? ',' : '\t', limit, SourceNotes(), sort);
        response.set_header("Content-Disposition",
                            std::string("attachment; filename=\"hittally-lines.") + (csv ? "csv" : "tsv") + "\"");
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(csv ? "text/csv; charset=UTF-8"
                                                  : "text/tab-separated-values; charset=UTF-8",
                                              [this, lines](std::size_t, httplib::DataSink &sink) {
                                                  std::string part;
                                                  {
                                                      const std::lock_guard<std::mutex> one(searching_);
                                                      Touch();
                                                      part = lines->Next(corpus_);
                                                  }
                                                  // A part may be empty while the lines a limit
                                                  // left out are counted.
                                                  if (part.empty()) {
                                                      if (lines->Done())
                                                          sink.done();
                                                      return true;
                                                  }
                                                  return sink.write(part.data(), part.size());
                                              });
    });
    // What surrounds a keyword: the sequences that follow and precede it
    // and the words near it, read from the words kept beside the index.
    server_->Get("/around", [this](const httplib::Request &request, httplib::Response &response) {
        Touch();
        if (!Allowed(request, TAccess::KeyOrSession))
            return Refuse(response);
        const TAroundQuery query = ReadAroundQuery(request.params);
        if (!query.error.empty()) {
            response.status = 400;
            return SendHtml(request, response, RefusedPage(400, query.error));
        }
        const std::vector<std::string> terms = KeywordTerms(query.asked.keyword);
        if (terms.empty()) {
            response.status = 400;
            return SendHtml(request, response, NoKeywordPage());
        }
        TAroundState state;
        state.dictionary = HasUniDic();
        state.severalTerms = terms.size() > 1;
        // The words are read beside the counting: a list of a common
        // keyword takes its time without holding up the counts.
        const auto count = [this, query, terms, state](const TAroundProgress &progress) {
            TAroundResult result;
            if (state.severalTerms || !corpus_.matches)
                return result;
            std::vector<TShardMatches> shards;
            {
                const std::lock_guard<std::mutex> one(searching_);
                shards = corpus_.matches(query.asked.keyword);
            }
            TAroundAsked asked = query.asked;
            asked.keyword = terms.front();
            result = CountAround(shards, asked, Clock::now() + AroundTimeLimit, words_, progress);
            Touch();
            return result;
        };
        const TSourceNotes notes = SourceNotes();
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
    server_->Get("/",
                 [this](const httplib::Request &request, httplib::Response &response) { Welcome(request, response); });
    server_->Get(IdentityPath, [this](const httplib::Request &request, httplib::Response &response) {
        if (!Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        response.set_content(std::string(Identity) + " " + std::to_string(CurrentUserId()) + "\n", "text/plain");
    });
    server_->Post(TokenPath, [this](const httplib::Request &request, httplib::Response &response) {
        if (!Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        response.set_content(NewBrowserToken() + "\n", "text/plain");
    });
}

void TResultsService::HandleForOwner(const std::string &method, const std::string &path, Handler handler)
{
    // The empty key is tested apart from Allowed, which would let everyone in without one; a
    // service built around a single handler therefore refuses these routes altogether.
    auto owned = [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
        if (key_.empty() || !Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        handler(request, response);
    };
    // Any method other than POST is registered as GET. The library keeps its routes in plain lists
    // without a lock, so they are to be added before serving begins.
    if (method == "POST")
        server_->Post(path, std::move(owned));
    else
        server_->Get(path, std::move(owned));
}

TResultsService::~TResultsService()
{
    // A std::thread destroyed while still joinable ends the program, so the serving thread is
    // joined before the members go.
    Stop();
}

bool TResultsService::FromLoopbackName(const httplib::Request &request) const
{
    const std::string host = request.get_header_value("Host");
    // The last colon is the one before the port, as an IPv6 name has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080". With port 8080, "localhost:9090" and a bare
    // "localhost" are both refused.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port_.load()))
        return false;
    const std::string_view name = std::string_view(host).substr(0, colon);
    return name == "127.0.0.1" || name == "[::1]" || SameName(name, "localhost");
}

bool TResultsService::HasKey(const httplib::Request &request) const
{
    // The key is taken from its header alone, never from the address or a cookie.
    return request.has_header(OwnerKeyHeader) && IsOwnerKey(request.get_header_value(OwnerKeyHeader), key_);
}

bool TResultsService::HasSession(const httplib::Request &request)
{
    // Browsers share cookies between all ports of a host, so the port in the name keeps two
    // services on one machine from overwriting each other's session.
    const std::string name = SessionCookie + std::to_string(port_.load());
    const std::string cookies = request.get_header_value("Cookie");
    const std::lock_guard<std::mutex> lock(sessionsLock_);
    const auto now = Clock::now();
    // Walks the "name=value" pairs between semicolons. A pair with an unknown or expired session
    // does not end the search, so a second cookie of the same name is still tried.
    for (std::size_t from = 0; from < cookies.size();) {
        std::size_t end = cookies.find(';', from);
        if (end == std::string::npos)
            end = cookies.size();
        std::string_view pair = std::string_view(cookies).substr(from, end - from);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The equals sign has to follow the name at once. On port 80 the cookie of port 8080
        // begins with the same characters but has an 8 in that place, and is passed over.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            const auto it = sessions_.find(std::string(pair.substr(name.size() + 1)));
            // An expired session is merely not accepted; it is erased when Welcome next makes a
            // new one.
            if (it != sessions_.end() && it->second > now)
                return true;
        }
        from = end + 1;
    }
    return false;
}

bool TResultsService::Allowed(const httplib::Request &request, TAccess access)
{
    // Without a key the service is open to every request that passed the Host check, as for the
    // one built around a single handler.
    if (key_.empty())
        return true;
    // The key opens everything; the cookie is looked at only where the route accepts a session.
    return HasKey(request) || (access == TAccess::KeyOrSession && HasSession(request));
}

void TResultsService::Refuse(httplib::Response &response) const
{
    response.status = 403;
    response.set_content(ForbiddenPage(), "text/html; charset=UTF-8");
}

std::string TResultsService::NewBrowserToken()
{
    std::string token = RandomHex(32);
    const std::lock_guard<std::mutex> lock(sessionsLock_);
    const auto now = Clock::now();
    // Tokens that were never used are cleared whenever a new one is made, so the map does not grow
    // with them.
    std::erase_if(tokens_, [now](const auto &entry) { return entry.second <= now; });
    tokens_[token] = now + TokenLife;
    return token;
}

// The one-time link's landing: its token, good once, becomes a session
// cookie that only this service's pages see (HttpOnly, SameSite=Strict),
// and the browser goes on to the search form without the token in its
// address bar.
void TResultsService::Welcome(const httplib::Request &request, httplib::Response &response)
{
    if (request.has_param(TokenParameter)) {
        const std::string token = request.get_param_value(TokenParameter);
        std::string session;
        {
            // Finding the token, erasing it and storing the session happen under one hold, so of
            // two requests with the same token just one gets a session.
            const std::lock_guard<std::mutex> lock(sessionsLock_);
            const auto now = Clock::now();
            const auto it = tokens_.find(token);
            if (it != tokens_.end()) {
                const bool fresh = it->second > now;
                // Erased even when it is too old: a token is gone after its first use, whatever
                // came of it.
                tokens_.erase(it);
                if (fresh) {
                    std::erase_if(sessions_, [now](const auto &entry) { return entry.second <= now; });
                    session = RandomHex(32);
                    sessions_[session] = now + SessionLife;
                }
            }
        }
        // An unknown, used or expired token is refused even if the browser already has a session;
        // opening the address without the token still works then.
        if (session.empty())
            return Refuse(response);
        response.set_header("Set-Cookie", SessionCookie + std::to_string(port_.load()) + "=" + session +
                                              "; HttpOnly; SameSite=Strict; Path=/");
        response.set_header("Location", "/");
        // With 303 the browser fetches the address by GET, this time with the cookie, and arrives
        // at the search form below.
        response.status = 303;
        return;
    }
    if (!HasSession(request) && !HasKey(request))
        return Refuse(response);
    SendHtml(request, response, HomePage());
}

double TResultsService::IdleSeconds() const
{
    // lastRequest_ holds a time as the clock's bare ticks, so the difference is made into a Clock
    // duration before it is converted to seconds. With a clock of nanoseconds, 1,500,000,000 ticks
    // give 1.5.
    const auto since = Clock::now().time_since_epoch().count() - lastRequest_.load();
    return std::chrono::duration<double>(Clock::duration(since)).count();
}

int TResultsService::Bind(int port)
{
    // Port 0 lets the system pick a free one, and the picked number is returned. The address is
    // the loopback's in both cases, so other machines cannot connect.
    const int bound =
        port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    // Stored before any request is served, since FromLoopbackName compares with it and the cookies
    // are named after it. After a failure it holds -1.
    port_ = bound;
    return bound;
}

void TResultsService::Serve()
{
    // Blocks until the server is stopped or its loop fails; served_ then tells Start that there is
    // no running loop left to wait for.
    server_->listen_after_bind();
    served_ = true;
}

int TResultsService::Start(int port)
{
    const int bound = Bind(port);
    // Nothing has been started at this point, so a caller may try another port.
    if (bound < 0)
        return -1;
    // The socket already listens: connections queue until the thread accepts them.
    served_ = false;
    // The waiting below ends in two ways: the loop is running, or Serve has already returned, in
    // which case is_running alone would never become true.
    thread_ = std::thread([this] { Serve(); });
    // The server takes a stop only once its loop runs: a stop that came
    // sooner would be lost, and the thread would serve on for ever.
    while (!server_->is_running() && !served_)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return bound;
}

void TResultsService::Stop()
{
    // May be called again, or without a Start, as the join happens only while there is a thread.
    // It must not be called from a request's handler: the join waits for the serving to end, and
    // that waits for the handler.
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

TSearchResult TResultsService::FrameOf(const std::string &keyword, const TLemmaCounter::TAnswer &answer,
                                       bool occurrences)
{
    // A counted lemma needs no more than the sizes of the index, as LemmaResult brings the counts.
    // The caller holds searching_.
    if (answer.state == TLemmaCounter::TState::Counted && corpus_.sizes)
        return corpus_.sizes();
    // Counted as a string, as the string's page or comparison counts it.
    if (occurrences)
        return CountsOf(keyword);
    TSearchResult result = corpus_.search(keyword, 0);
    // Only the figures are wanted here, so the documents the search listed are dropped.
    result.first.clear();
    return result;
}

TSearchResult TResultsService::CountsOf(const std::string &keyword)
{
    // The direct way, which lists no documents. A corpus without it is searched from the start and
    // its occurrences added where it can count them. The caller holds searching_ here too.
    if (corpus_.counts)
        return corpus_.counts(keyword);
    TSearchResult result = corpus_.search(keyword, 0);
    if (corpus_.occurrences)
        corpus_.occurrences(keyword, result);
    return result;
}

TSourceNotes TResultsService::SourceNotes()
{
    const std::lock_guard<std::mutex> guard(notesLock_);
    // The function runs under the lock, so it must not call SourceNotes or SetSourceNotes itself.
    // Where none is set, the pages get notes without credits or names.
    return notes_ ? notes_() : TSourceNotes{};
}

void TResultsService::SetSourceNotes(std::function<TSourceNotes()> notes)
{
    // Waits for a call of the old function to finish, so what that function refers to is no longer
    // in use through the service once this returns.
    const std::lock_guard<std::mutex> guard(notesLock_);
    notes_ = std::move(notes);
}
