#pragma once
// A local stand-in for the web search service: answers /hws/search with a
// Japanese results page in Shift_JIS that reports how many documents of its
// corpus contain every term of the keyword, with the first ones' titles.
// Serves on the loopback interface only. Tests give it handlers of their own
// to serve the pages and faults they need.

#include "tools/SearchIndex.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TResultsService {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    using Search = std::function<TSearchResult(const std::string &keyword)>;

    // Serves results pages for what search finds; search is called from
    // one request at a time.
    explicit TResultsService(Search search);
    // Serves whatever the handler answers for /hws/search.
    explicit TResultsService(Handler handler);
    ~TResultsService();
    TResultsService(const TResultsService &) = delete;
    TResultsService &operator=(const TResultsService &) = delete;

    // The service answers IdentityPath with Identity, a space, the user id
    // it runs as and a line break: the program counts only on a service of
    // its own user's, which reads that user's index.
    static constexpr const char *IdentityPath = "/hittally/service";
    static constexpr const char *Identity = "hittally-results-service";

    // How long since the last search request (or since the start).
    double IdleSeconds() const;

    // Every answer waits this long first, like a slow service.
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }

    // Starts serving on 127.0.0.1 in a thread of its own; port 0 picks a
    // free one. Returns the port, or -1 when it cannot listen.
    int Start(int port = 0);
    // Binds 127.0.0.1:port (0 picks a free one) for Serve(); returns the
    // port, or -1 when it cannot listen.
    int Bind(int port);
    // Serves on the calling thread until Stop().
    void Serve();
    void Stop();

    // A results page (UTF-8 text) reporting count for keyword, listing the
    // first documents found.
    static std::string ResultsPage(const std::string &keyword, const std::string &count,
                                   const std::vector<TFoundDocument> &first = {});
    static std::string NoHitsPage(const std::string &keyword);
    // 1234567 as "1,234,567".
    static std::string WithSeparators(long long value);

private:
    Search search_;
    std::mutex searching_;
    std::atomic<int> delayMs_{0};
    std::atomic<std::chrono::steady_clock::rep> lastRequest_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};
