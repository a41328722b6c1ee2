#include "tools/ResultsService.h"

#include "platform/CodePage932.h"

#include <cstdint>

namespace {

std::string EscapeHtml(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string WithSeparators(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::uint64_t Fnv1a(const std::string &text)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

ResultsService::ResultsService() : ResultsService(ServeResults) {}

ResultsService::ResultsService(Handler handler) : server_(std::make_unique<httplib::Server>())
{
    server_->Get("/hws/search", std::move(handler));
}

ResultsService::~ResultsService()
{
    Stop();
}

int ResultsService::Start(int port)
{
    const int bound =
        port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0)
        return -1;
    // The socket already listens: connections queue until the thread accepts them.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return bound;
}

bool ResultsService::Run(int port)
{
    return server_->listen("127.0.0.1", port);
}

void ResultsService::Stop()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string ResultsService::ResultsPage(const std::string &keyword, const std::string &count)
{
    const std::string k = EscapeHtml(keyword);
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>" + k +
           " - 検索</title></head>\n<body>\n<div id=\"header\"><b>" + k + "</b> の検索結果</div>\n<p class=\"stats\">" +
           k + " に一致する<b>日本語</b>のページ 約 <b>" + count +
           "</b> 件中 1 - 10 件目 (<b>0.12</b> 秒)</p>\n<ol><li><a href=\"/r?1\">" + k +
           " とは</a></li><li><a href=\"/r?2\">" + k + " の使い方</a></li></ol>\n</body></html>\n";
}

std::string ResultsService::NoHitsPage(const std::string &keyword)
{
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>検索</title></head>\n<body>\n"
           "<p><b>" +
           EscapeHtml(keyword) + "</b> に一致する情報は見つかりませんでした。</p>\n</body></html>\n";
}

void ResultsService::ServeResults(const httplib::Request &request, httplib::Response &response)
{
    const std::string keyword = request.get_param_value("q");
    const std::uint64_t hash = Fnv1a(keyword);
    const std::string page =
        hash % 11 == 0 ? NoHitsPage(keyword) : ResultsPage(keyword, WithSeparators(hash % 40000000));
    response.set_content(cp932::FromUtf8(page), "text/html; charset=Shift_JIS");
}
