#pragma once
// The service's HTTP core: the server and what it answers with; it
// knows no page, the pages hand their handlers to it.
//
// The local results service's server: it listens on 127.0.0.1 and answers
// the pages handed to it, and nothing before it knows who asks.
//
// It holds its user's own documents, so it answers only its owner: every
// answer with a count or a document's text needs the owner's key (a
// header, for the program) or a session cookie a browser got through a
// one-time link; a request with a Host other than the loopback names with
// the service's port gets 421 and nothing else (a web page that points a
// name of its own at 127.0.0.1 is refused); no cross-origin headers are
// ever sent; what changes anything is a POST with the key.
//
// The pages themselves (service/pages/) hand their handlers to it; tests
// give it handlers of their own to serve the pages and faults they need,
// as a search service elsewhere would.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TResultsService {
public:
    // The largest request body read, in bytes.
    static constexpr std::size_t MaxRequestBody = 16 * 1024 * 1024;
    // The longest request line the HTTP library reads (its own limit,
    // compiled into it).
    static constexpr std::size_t MaxRequestAddress = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    // A form's handler, which reads the body itself.
    using FormHandler =
        std::function<void(const httplib::Request &, httplib::Response &, const httplib::ContentReader &)>;

    // Serves what is handed to it to whoever shows ownerKey (never empty).
    explicit TResultsService(std::string ownerKey);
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

    // Answers a GET of path with handler, as every page is answered: to
    // the owner's key or a browser's session, each request counted as one
    // (IdleSeconds).
    void HandlePage(const std::string &path, Handler handler);
    // The same for a form posted to path.
    void HandleForm(const std::string &path, FormHandler handler);
    // What "/" shows a browser that the one-time link let in (or the
    // owner's key).
    void HandleHome(Handler handler);
    // Answers path to the owner's key alone, with a GET or a POST as
    // method says: what the sources window asks and tells. (POST is what
    // changes anything.)
    void HandleForOwner(const std::string &method, const std::string &path, Handler handler);

    // What a refusal page says past the limit it names: how a request
    // within the limits is made (after a body too large, after an address
    // too long), and a line of markup to go on from. The page that takes
    // long requests says it.
    struct TRefusalAdvice {
        std::string tooLarge;
        std::string tooLong;
        std::string onward;
    };
    void SetRefusalAdvice(TRefusalAdvice advice) { advice_ = std::move(advice); }
    // A request the service does not read, refused in words: its body too
    // large (413), its address too long (414), or a body in no form it
    // reads (400, why saying what).
    void SendRefused(const httplib::Request &request, httplib::Response &response, int status,
                     const std::string &why = {}) const;

    // A request goes on being answered (a page sent as it is made): the
    // service is not idle.
    void Touch() { lastRequest_ = Clock::now().time_since_epoch().count(); }
    // How long since the last page's request (or since the start).
    double IdleSeconds() const;

    // The results page waits this long first, like a slow service.
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }
    void Delay() const;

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
    std::string RefusedPage(int status, const std::string &why) const;

    std::string key_; // empty: the stand-in, which holds nothing of the user's
    Handler home_;
    TRefusalAdvice advice_;
    std::mutex sessionsLock_;
    std::map<std::string, Clock::time_point> tokens_;   // one-time, until they expire
    std::map<std::string, Clock::time_point> sessions_; // a browser's cookie, until it expires
    std::atomic<int> port_{0};
    std::atomic<int> delayMs_{0};
    std::atomic<Clock::rep> lastRequest_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> served_{false}; // the serving loop has ended
};
