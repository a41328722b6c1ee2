#pragma once
// A local stand-in for the web search service: answers /hws/search with a
// Japanese results page in Shift_JIS that reports how many documents of its
// corpus contain every term of the keyword, with the first ones' titles.
// Serves on the loopback interface only. Tests give it handlers of their own
// to serve the pages and faults they need.

#include "tools/Corpus.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TResultsService {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Serves results pages for searches of the corpus.
    explicit TResultsService(TCorpus corpus);
    // Serves whatever the handler answers for /hws/search.
    explicit TResultsService(Handler handler);
    ~TResultsService();
    TResultsService(const TResultsService &) = delete;
    TResultsService &operator=(const TResultsService &) = delete;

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

    // A results page (UTF-8 text) reporting count for keyword, listing titles.
    static std::string ResultsPage(const std::string &keyword, const std::string &count,
                                   const std::vector<std::string> &titles = {});
    static std::string NoHitsPage(const std::string &keyword);
    // 1234567 as "1,234,567".
    static std::string WithSeparators(long long value);

private:
    TCorpus corpus_;
    std::atomic<int> delayMs_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};
