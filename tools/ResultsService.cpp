/*
 * Serves search result pages over HTTP on the loopback interface. The constructor that takes a
 * search wraps it in a handler and delegates to the other one, which registers the routes; each
 * search request then notes its time, runs the handler and passes through SendAsPrepared. Bind
 * must come before Serve; Start does both, with Serve on a thread of its own, and Stop ends it.
 * Requests may run at the same time, so searching_ guards the search, and IdleSeconds reads the
 * time noted last.
 */
#include "tools/ResultsService.h"

#include "tools/HtmlEscape.h"

#include "text/CodePage932.h"

#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// Whether the Accept-Encoding header lists gzip with a weight above zero.
bool AcceptsGzip(const httplib::Request &request)
{
    const std::string header = request.get_header_value("Accept-Encoding");
    std::size_t from = 0;
    // An item ends at a comma or at the end of the header; after the last one, from is past the
    // size and the loop stops.
    while (from <= header.size()) {
        std::size_t end = header.find(',', from);
        if (end == std::string::npos)
            end = header.size();
        std::string item = header.substr(from, end - from);
        std::string coding = item.substr(0, item.find(';'));
        // A blank item ends up empty: npos as the count erases everything, and in the next line
        // npos + 1 wraps to 0.
        coding.erase(0, coding.find_first_not_of(" \t"));
        coding.erase(coding.find_last_not_of(" \t") + 1);
        for (char &c : coding)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // "br, GZIP;q=0.5" is accepted at its second item, "gzip;q=0" is refused. Without a weight
        // the coding counts as wanted.
        if (coding == "gzip") {
            const auto q = item.find("q=");
            return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
        }
        from = end + 1;
    }
    return false;
}

std::string Gzip(const std::string &data)
{
    z_stream stream{};
    // 15 window bits + 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives room for the whole output, so a single deflate call with Z_FINISH can
    // complete the stream. Any other outcome returns an empty string, which SendAsPrepared takes
    // as a sign to send the page uncompressed.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// Pages go out gzip-compressed when the client accepts it, compressed here
// once at zlib's default level, and are handed over with their length so
// that the HTTP library sends them as they are. Left to itself the library
// compresses every page with brotli at its highest quality, which took the
// service several milliseconds a page, more than answering the search.
void SendAsPrepared(const httplib::Request &request, httplib::Response &response)
{
    if (response.body.empty() || response.has_header("Content-Encoding"))
        return;
    std::string body = std::move(response.body);
    response.body.clear();
    if (AcceptsGzip(request)) {
        if (std::string compressed = Gzip(body); !compressed.empty()) {
            body = std::move(compressed);
            response.set_header("Content-Encoding", "gzip");
        }
    }
    // Set on uncompressed answers too, so that a cache does not give one client the form chosen
    // for another.
    response.set_header("Vary", "Accept-Encoding");
    const std::string type = response.get_header_value("Content-Type");
    // Headers can hold a name twice, and set_content_provider adds the type itself, so the old
    // entry goes first.
    response.headers.erase("Content-Type");
    // The library calls the provider after this function has returned; the shared pointer captured
    // in the lambda keeps the bytes alive until then.
    auto content = std::make_shared<const std::string>(std::move(body));
    response.set_content_provider(content->size(), type,
                                  [content](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                      return sink.write(content->data() + offset, length);
                                  });
}

} // namespace

TResultsService::TResultsService(Search search)
    : TResultsService([this](const httplib::Request &request, httplib::Response &response) {
          // The delay comes before the lock, so delayed requests wait side by side rather than one
          // after another.
          if (delayMs_ > 0)
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
          const std::string keyword = request.get_param_value("q");
          TSearchResult found;
          {
              // One search at a time; the lock is released before the page is built.
              const std::lock_guard<std::mutex> one(searching_);
              found = search_(keyword);
          }
          const std::string page =
              found.count == 0 ? NoHitsPage(keyword) : ResultsPage(keyword, WithSeparators(found.count), found.first);
          // The page is put together as UTF-8 and converted as a whole, so its bytes match the
          // charset declared here and in its head.
          response.set_content(cp932::FromUtf8(page), "text/html; charset=Shift_JIS");
      })
{
    // Set after the delegated constructor has stored the handler, which works because the handler
    // reads search_ only when a request comes, and none can before Bind and Serve. The handler
    // holds this, so the object must stay at its address.
    search_ = std::move(search);
}

std::string TResultsService::WithSeparators(long long value)
{
    const std::string digits = std::to_string(value);
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        // A comma goes wherever the digits left are a multiple of three: 1234567 has 6 left at
        // index 1 and 3 at index 4, giving "1,234,567". The i > sign test keeps "-123" from
        // becoming "-,123".
        if (i > sign && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

TResultsService::TResultsService(Handler handler) : server_(std::make_unique<httplib::Server>())
{
    // Construction counts as a request, so the idle time starts near zero rather than at the
    // clock's epoch.
    lastRequest_ = std::chrono::steady_clock::now().time_since_epoch().count();
    server_->Get("/hws/search",
                 [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
                     // Noted before the handler runs, so time spent answering counts as idle.
                     // Requests for IdentityPath do not touch it.
                     lastRequest_ = std::chrono::steady_clock::now().time_since_epoch().count();
                     handler(request, response);
                     SendAsPrepared(request, response);
                 });
    // Who answers here: the program looks before it counts on the pages.
    server_->Get(IdentityPath, [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(Identity) + " " + std::to_string(::getuid()) + "\n", "text/plain");
    });
    // Answers go out at once instead of waiting on the client's
    // acknowledgement of the previous packet.
    server_->set_tcp_nodelay(true);
}

double TResultsService::IdleSeconds() const
{
    // Both values are raw ticks of steady_clock, which changes to the system time do not affect;
    // the next line turns them into seconds.
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - lastRequest_.load();
    return std::chrono::duration<double>(std::chrono::steady_clock::duration(since)).count();
}

TResultsService::~TResultsService()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    Stop();
}

int TResultsService::Bind(int port)
{
    // Port 0 lets the system choose a free port. The result is the port in use, or negative on
    // failure.
    return port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
}

void TResultsService::Serve()
{
    // Blocks until the server is stopped.
    server_->listen_after_bind();
}

int TResultsService::Start(int port)
{
    const int bound = Bind(port);
    if (bound < 0)
        return -1;
    // The socket already listens: connections queue until the thread accepts them.
    thread_ = std::thread([this] { Serve(); });
    return bound;
}

void TResultsService::Stop()
{
    // The order matters: stop makes Serve return, and joining first would wait for a thread that
    // has no reason to end. After Serve without Start there is no thread to join.
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string TResultsService::ResultsPage(const std::string &keyword, const std::string &count,
                                         const std::vector<TFoundDocument> &first)
{
    const std::string k = EscapeHtml(keyword);
    std::string list;
    // Links count from 1, so the first entry is "/doc?1". The title is escaped here, while the
    // snippet goes in as ready HTML.
    for (std::size_t i = 0; i < first.size(); ++i)
        list += "<li><a href=\"/doc?" + std::to_string(i + 1) + "\">" + EscapeHtml(first[i].title) +
                "</a><div class=\"snippet\">" + first[i].snippet + "</div></li>";
    // The count arrives already formatted, and the range shown ends at the number of entries
    // listed: "1,234" with ten entries reads "1 - 10".
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>" + k +
           " - 検索</title></head>\n<body>\n<div id=\"header\"><b>" + k + "</b> の検索結果</div>\n<p class=\"stats\">" +
           k + " に一致する<b>日本語</b>のページ 約 <b>" + count + "</b> 件中 1 - " + std::to_string(first.size()) +
           " 件目 (<b>0.01</b> 秒)</p>\n<ol>" + list + "</ol>\n</body></html>\n";
}

std::string TResultsService::NoHitsPage(const std::string &keyword)
{
    // The handler picks this page for a count of 0; the keyword is escaped as in ResultsPage.
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>検索</title></head>\n<body>\n"
           "<p><b>" +
           EscapeHtml(keyword) + "</b> に一致する情報は見つかりませんでした。</p>\n</body></html>\n";
}
