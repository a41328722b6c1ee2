#pragma once
// The local results service: answers /hws/search with a Japanese results
// page in Shift_JIS that reports how many documents of its corpus contain
// every term of the keyword, and shows each listed document with every
// place the terms occur (/doc).
//
// It holds its user's own documents, so it answers only its owner: every
// answer with a count or a document's text needs the owner's key (a
// header, for the program) or a session cookie a browser got through a
// one-time link; a request with a Host other than the loopback names with
// the service's port gets 421 and nothing else (a web page that points a
// name of its own at 127.0.0.1 is refused); no cross-origin headers are
// ever sent; what changes anything is a POST with the key.
//
// Tests give it handlers of their own to serve the pages and faults they
// need, as a search service elsewhere would.

#include "service/ResultsPage.h"
#include "service/search/CorpusSearch.h"
#include "words/WordsFile.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TResultsService {
public:
    // Lines of an export of every place a keyword occurs, unless a user
    // asks for more or fewer, and at most.
    static constexpr long long DefaultExportLines = 10000;
    static constexpr long long MaxExportLines = 1000000;
    // What surrounds a keyword is counted for at most this long; past it
    // the page says how far it got.
    static constexpr std::chrono::seconds AroundTimeLimit{60};
    // The largest request body read, in bytes.
    static constexpr std::size_t MaxRequestBody = 16 * 1024 * 1024;
    // The longest request line the HTTP library reads (its own limit,
    // compiled into it).
    static constexpr std::size_t MaxRequestAddress = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Serves results pages and document views from the corpus to whoever
    // shows ownerKey (never empty); the corpus is asked from one request
    // at a time.
    TResultsService(TCorpusSearch corpus, std::string ownerKey);
    // Serves whatever the handler answers for /hws/search, to anyone on
    // this machine: a stand-in for a search service elsewhere.
    explicit TResultsService(Handler handler);
    ~TResultsService();
    TResultsService(const TResultsService &) = delete;
    TResultsService &operator=(const TResultsService &) = delete;

    // The service answers IdentityPath with Identity, a space, the user id
    // it runs as and a line break, to a request with the owner's key: the
    // program counts only on its own user's service.
    static constexpr const char *IdentityPath = "/hittally/service";
    static constexpr const char *Identity = "hittally-results-service";
    // A POST with the key here answers a fresh one-time browser token.
    static constexpr const char *TokenPath = "/hittally/token";
    // The link's query key that carries a token, and the session cookie's
    // name (the service's port follows it).
    static constexpr const char *TokenParameter = "token";
    static constexpr const char *SessionCookie = "hittally-session-";

    // Answers path to the owner's key alone, with a GET or a POST as
    // method says: what the sources window asks and tells. (POST is what
    // changes anything.)
    void HandleForOwner(const std::string &method, const std::string &path, Handler handler);

    // How long since the last search request (or since the start).
    double IdleSeconds() const;

    // Every answer waits this long first, like a slow service.
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }
    // What the results pages say of the served sources beyond their
    // indexes: the attributions their licences ask for, named at the foot
    // of every results page, and the names of fetched corpora.
    void SetSourceNotes(std::function<TSourceNotes()> notes);

    // A token for one visit of a browser: the first request to "/" with it
    // gets a session cookie; it is good once, for two minutes.
    std::string NewBrowserToken();

    // Starts serving on 127.0.0.1 in a thread of its own; port 0 picks a
    // free one. Returns the port, or -1 when it cannot listen.
    int Start(int port = 0);
    // Binds 127.0.0.1:port (0 picks a free one) for Serve(); returns the
    // port, or -1 when it cannot listen.
    int Bind(int port);
    // Serves on the calling thread until Stop().
    void Serve();
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    enum class TAccess { KeyOnly, KeyOrSession };

    TResultsService();
    bool FromLoopbackName(const httplib::Request &request) const;
    bool HasKey(const httplib::Request &request) const;
    bool HasSession(const httplib::Request &request);
    bool Allowed(const httplib::Request &request, TAccess access);
    void Refuse(httplib::Response &response) const;
    void Welcome(const httplib::Request &request, httplib::Response &response);
    void Touch() { lastRequest_ = Clock::now().time_since_epoch().count(); }

    TCorpusSearch corpus_;
    TWordsShelf words_; // the shards' words, opened once
    std::string key_;   // empty: the stand-in, which holds nothing of the user's
    std::mutex searching_;
    std::mutex sessionsLock_;
    std::map<std::string, Clock::time_point> tokens_;   // one-time, until they expire
    std::map<std::string, Clock::time_point> sessions_; // a browser's cookie, until it expires
    std::atomic<int> port_{0};
    std::atomic<int> delayMs_{0};
    // What the pages say of the sources, as the notes' owner tells it now.
    TSourceNotes SourceNotes();
    // A keyword's count and occurrences, no document listed; the caller
    // holds searching_.
    TSearchResult CountsOf(const std::string &keyword);
    // What a count by lemma is put in: the sources and their sizes, or,
    // where the keyword was counted as a string, that count (with its
    // occurrences where asked).
    TSearchResult FrameOf(const std::string &keyword, const TLemmaCounter::TAnswer &answer, bool occurrences);
    std::mutex notesLock_;
    std::function<TSourceNotes()> notes_;
    std::atomic<Clock::rep> lastRequest_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> served_{false}; // the serving loop has ended
};
