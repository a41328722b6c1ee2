#pragma once
// A local stand-in for the web search service: answers /hws/search with a
// Japanese results page in Shift_JIS that reports a hit count for the
// keyword. Serves on the loopback interface only. Tests give it handlers of
// their own to serve the pages and faults they need.

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class ResultsService {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Serves the stand-in results pages.
    ResultsService();
    // Serves whatever the handler answers for /hws/search.
    explicit ResultsService(Handler handler);
    ~ResultsService();
    ResultsService(const ResultsService &) = delete;
    ResultsService &operator=(const ResultsService &) = delete;

    // Starts serving on 127.0.0.1 in a thread of its own; port 0 picks a
    // free one. Returns the port, or -1 when it cannot listen.
    int Start(int port = 0);
    // Serves on the calling thread until Stop(); false when it cannot listen.
    bool Run(int port);
    void Stop();

    // The stand-in's answer for a keyword (UTF-8): a count that depends only
    // on the keyword, or a page without hits for some keywords.
    static void ServeResults(const httplib::Request &request, httplib::Response &response);
    // A results page (UTF-8 text) reporting count for keyword.
    static std::string ResultsPage(const std::string &keyword, const std::string &count);
    static std::string NoHitsPage(const std::string &keyword);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};
