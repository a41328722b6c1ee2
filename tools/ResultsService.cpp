#include "tools/ResultsService.h"

#include "platform/CodePage932.h"

#include <chrono>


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

} // namespace

ResultsService::ResultsService(Corpus corpus) : corpus_(std::move(corpus)), server_(std::make_unique<httplib::Server>())
{
    server_->Get("/hws/search", [this](const httplib::Request &request, httplib::Response &response) {
        if (delayMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        const std::string keyword = request.get_param_value("q");
        const SearchResult found = corpus_.Search(keyword);
        const std::string page = found.count == 0
                                     ? NoHitsPage(keyword)
                                     : ResultsPage(keyword, WithSeparators(found.count), found.titles);
        response.set_content(cp932::FromUtf8(page), "text/html; charset=Shift_JIS");
    });
    server_->set_tcp_nodelay(true);
}

std::string ResultsService::WithSeparators(long long value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > (digits[0] == '-' ? 1 : 0); i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

ResultsService::ResultsService(Handler handler) : server_(std::make_unique<httplib::Server>())
{
    server_->Get("/hws/search", std::move(handler));
    // Answers go out at once instead of waiting on the client's
    // acknowledgement of the previous packet.
    server_->set_tcp_nodelay(true);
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

std::string ResultsService::ResultsPage(const std::string &keyword, const std::string &count,
                                       const std::vector<std::string> &titles)
{
    const std::string k = EscapeHtml(keyword);
    std::string list;
    for (std::size_t i = 0; i < titles.size(); ++i)
        list += "<li><a href=\"/doc?" + std::to_string(i + 1) + "\">" + EscapeHtml(titles[i]) + "</a></li>";
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>" + k +
           " - 検索</title></head>\n<body>\n<div id=\"header\"><b>" + k +
           "</b> の検索結果</div>\n<p class=\"stats\">" + k + " に一致する<b>日本語</b>のページ 約 <b>" + count +
           "</b> 件中 1 - " + std::to_string(titles.size()) + " 件目 (<b>0.01</b> 秒)</p>\n<ol>" + list +
           "</ol>\n</body></html>\n";
}

std::string ResultsService::NoHitsPage(const std::string &keyword)
{
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"Shift_JIS\"><title>検索</title></head>\n<body>\n"
           "<p><b>" +
           EscapeHtml(keyword) + "</b> に一致する情報は見つかりませんでした。</p>\n</body></html>\n";
}
