#include "service/http/ResultsService.h"

#include "service/http/Compression.h"
#include "service/http/HtmlAnswer.h"
#include "service/http/HtmlEscape.h"
#include "service/http/PageText.h"

#include "owner/BrowserLanding.h"
#include "owner/OwnerKey.h"

#include "system/CurrentUser.h"

#include <algorithm>
#include <cctype>

// Wrapped in a string_view so that the texts are compared, not the addresses of two literals.
static_assert(std::string_view(TResultsService::TokenParameter) == BrowserTokenParameter,
              "the link the service hands out is the one it takes");

namespace {

// Both lives are added to steady clock times, so setting the system clock neither shortens nor
// lengthens them.
constexpr auto TokenLife = std::chrono::minutes(2);
constexpr auto SessionLife = std::chrono::hours(12);
// With both ends given, std::equal also compares the lengths, so a name that merely begins with
// the other does not match. The casts are needed because tolower is undefined for negative char
// values.
bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A request without the owner's key or cookie.
std::string ForbiddenPage()
{
    return PageHead("許可されていません", "UTF-8", "") +
           "<p>この検索サービスは、それを動かしているユーザーだけが使えます。"
           "ブラウザーで開くには、そのユーザーで <code>hittally-results-service --open</code> "
           "を実行してください。</p>\n</body></html>\n";
}

} // namespace

// Both public constructors delegate to this one, so the Host check, the size limit and the refusal
// pages apply to either kind of service.
TResultsService::TResultsService() : server_(std::make_unique<httplib::Server>())
{
    // Starts the idle time at construction; with lastRequest_ left at 0, IdleSeconds would count
    // from the clock's epoch.
    Touch();
    // A name other than the loopback's, or another port, means the request
    // was meant for someone else, or a web page has pointed a name of its
    // own at this machine: nothing is answered.
    server_->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (FromLoopbackName(request))
            return httplib::Server::HandlerResponse::Unhandled;
        // Handled ends the request here with an empty body, so no route sees it.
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
    server_->set_error_handler([this](const httplib::Request &request, httplib::Response &response) {
        // The library also calls this for error answers that handlers made. The check for an empty
        // body keeps a page already written by SendRefused, and other statuses pass unchanged.
        if ((response.status == 413 || response.status == 414) && response.body.empty())
            SendHtml(request, response, RefusedPage(response.status, {}));
    });
}

// key_ stays empty here and neither route asks for a key, but the Host check of the delegated
// constructor still holds.
TResultsService::TResultsService(Handler handler) : TResultsService()
{
    server_->Get("/hws/search",
                 [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
                     Touch();
                     handler(request, response);
                     // The handler only fills in the answer; sending it is done here, unlike in
                     // HandlePage, where the handler sees to it.
                     SendAsPrepared(request, response);
                 });
    server_->Get(IdentityPath, [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(Identity) + " " + UserIdText(CurrentUserId()) + "\n", "text/plain");
    });
}

TResultsService::TResultsService(std::string ownerKey) : TResultsService()
{
    key_ = std::move(ownerKey);
    // An empty key would make Allowed say yes to every request, so construction fails instead.
    if (key_.empty())
        throw std::invalid_argument("the results service needs its owner's key");
    server_->Get("/",
                 [this](const httplib::Request &request, httplib::Response &response) { Welcome(request, response); });
    // There is no Touch here or in the token route, so neither request resets the idle time.
    server_->Get(IdentityPath, [this](const httplib::Request &request, httplib::Response &response) {
        if (!Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        response.set_content(std::string(Identity) + " " + UserIdText(CurrentUserId()) + "\n", "text/plain");
    });
    server_->Post(TokenPath, [this](const httplib::Request &request, httplib::Response &response) {
        // A session cookie is not enough to get a token, so a browser cannot use its session to
        // make further ones.
        if (!Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        response.set_content(NewBrowserToken() + "\n", "text/plain");
    });
}

void TResultsService::HandlePage(const std::string &path, Handler handler)
{
    server_->Get(path,
                 [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
                     // Touch comes before the access check, so a request that ends in 403 also
                     // resets the idle time.
                     Touch();
                     if (!Allowed(request, TAccess::KeyOrSession))
                         return Refuse(response);
                     handler(request, response);
                 });
}

void TResultsService::HandleForm(const std::string &path, FormHandler handler)
{
    // Taking a ContentReader makes the library leave the body unread until the handler asks for
    // it, so access is settled before the form is read.
    server_->Post(path,
                  [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response,
                                                       const httplib::ContentReader &reader) {
                      Touch();
                      if (!Allowed(request, TAccess::KeyOrSession))
                          return Refuse(response);
                      handler(request, response, reader);
                  });
}

void TResultsService::HandleHome(Handler handler)
{
    home_ = std::move(handler);
}

void TResultsService::HandleForOwner(const std::string &method, const std::string &path, Handler handler)
{
    auto owned = [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
        if (key_.empty() || !Allowed(request, TAccess::KeyOnly))
            return Refuse(response);
        handler(request, response);
    };
    // Any method other than exactly "POST" is registered as a GET.
    if (method == "POST")
        server_->Post(path, std::move(owned));
    else
        server_->Get(path, std::move(owned));
}

TResultsService::~TResultsService()
{
    // The serving thread and the routes hold this object's address, and destroying a std::thread
    // that is still joinable ends the program, so the thread is joined first.
    Stop();
}

bool TResultsService::FromLoopbackName(const httplib::Request &request) const
{
    const std::string host = request.get_header_value("Host");
    // The last colon is the one before the port, as in "[::1]:8080", where the address has colons
    // of its own. A Host without a port is refused.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port_.load()))
        return false;
    const std::string_view name = std::string_view(host).substr(0, colon);
    return name == "127.0.0.1" || name == "[::1]" || SameName(name, "localhost");
}

bool TResultsService::HasKey(const httplib::Request &request) const
{
    return request.has_header(OwnerKeyHeader) && IsOwnerKey(request.get_header_value(OwnerKeyHeader), key_);
}

bool TResultsService::HasSession(const httplib::Request &request)
{
    // Browsers do not keep cookies apart by port, so the port in the name lets services on
    // different ports each have their own.
    const std::string name = SessionCookie + std::to_string(port_.load());
    const std::string cookies = request.get_header_value("Cookie");
    const std::lock_guard<std::mutex> lock(sessionsLock_);
    const auto now = Clock::now();
    for (std::size_t from = 0; from < cookies.size();) {
        std::size_t end = cookies.find(';', from);
        if (end == std::string::npos)
            end = cookies.size();
        std::string_view pair = std::string_view(cookies).substr(from, end - from);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // In "a=1; hittally-session-8080=ab" the second pair matches once its leading space is
        // gone, and "ab" is looked up. Requiring "=" right after the name keeps port 808 from
        // matching a cookie for 8080, and the size test keeps that index in range.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            const auto it = sessions_.find(std::string(pair.substr(name.size() + 1)));
            // An unknown or expired value does not end the search, as a later pair may have the
            // same name. The expiry was fixed when the session began; use does not extend it.
            if (it != sessions_.end() && it->second > now)
                return true;
        }
        from = end + 1;
    }
    return false;
}

bool TResultsService::Allowed(const httplib::Request &request, TAccess access)
{
    if (key_.empty())
        return true;
    // The key is tried first, so a request that has it never takes the sessions lock.
    return HasKey(request) || (access == TAccess::KeyOrSession && HasSession(request));
}

void TResultsService::Refuse(httplib::Response &response) const
{
    // The answer is the same whether the key or cookie was missing, wrong or expired.
    response.status = 403;
    response.set_content(ForbiddenPage(), "text/html; charset=UTF-8");
}

std::string TResultsService::NewBrowserToken()
{
    std::string token = RandomHex(32);
    const std::lock_guard<std::mutex> lock(sessionsLock_);
    const auto now = Clock::now();
    // Links that were never opened are dropped here, so their tokens do not pile up.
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
    // A token in the address decides alone: a used or expired link is refused even when the
    // browser already has a valid session.
    if (request.has_param(TokenParameter)) {
        const std::string token = request.get_param_value(TokenParameter);
        std::string session;
        {
            const std::lock_guard<std::mutex> lock(sessionsLock_);
            const auto now = Clock::now();
            const auto it = tokens_.find(token);
            if (it != tokens_.end()) {
                const bool fresh = it->second > now;
                // Erased whether fresh or not, and under the same lock as the lookup, so two
                // requests arriving together cannot both trade one token.
                tokens_.erase(it);
                if (fresh) {
                    // Expired sessions are removed only here, when a new one begins; until then
                    // HasSession passes over them by their time.
                    std::erase_if(sessions_, [now](const auto &entry) { return entry.second <= now; });
                    session = RandomHex(32);
                    sessions_[session] = now + SessionLife;
                }
            }
        }
        if (session.empty())
            return Refuse(response);
        // The cookie has no lifetime of its own, so the browser keeps it for its session at most;
        // the twelve hours are kept on this side.
        response.set_header("Set-Cookie", SessionCookie + std::to_string(port_.load()) + "=" + session +
                                              "; HttpOnly; SameSite=Strict; Path=/");
        response.set_header("Location", "/");
        // 303 makes the browser GET "/" again, now with the cookie, and that request goes on to
        // home_.
        response.status = 303;
        return;
    }
    if (!HasSession(request) && !HasKey(request))
        return Refuse(response);
    // Calling an empty std::function would throw, so a service without a home page answers 404.
    if (home_)
        home_(request, response);
    else
        response.status = 404;
}

double TResultsService::IdleSeconds() const
{
    // lastRequest_ holds bare clock ticks, which fit an atomic; the difference is turned back into
    // a duration before it becomes seconds.
    const auto since = Clock::now().time_since_epoch().count() - lastRequest_.load();
    return std::chrono::duration<double>(Clock::duration(since)).count();
}

int TResultsService::Bind(int port)
{
    // The library gives a port or -1 when it chooses, but only true or false for a given port;
    // both are brought to port or -1.
    const int bound =
        port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    // Must be set before serving: the Host check and the cookie name both read it.
    port_ = bound;
    return bound;
}

void TResultsService::Serve()
{
    server_->listen_after_bind();
    // Reached when the loop ends for whatever reason, including failing at once, so that Start
    // does not wait for a loop that will never run.
    served_ = true;
}

int TResultsService::Start(int port)
{
    const int bound = Bind(port);
    if (bound < 0)
        return -1;
    // The socket already listens: connections queue until the thread accepts them.
    served_ = false;
    // served_ is cleared before the thread exists; clearing it afterwards could wipe out an end
    // already reported and leave the wait below without one.
    thread_ = std::thread([this] { Serve(); });
    // The server takes a stop only once its loop runs: a stop that came
    // sooner would be lost, and the thread would serve on for ever.
    while (!server_->is_running() && !served_)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return bound;
}

void TResultsService::Stop()
{
    // Can be called again, as the destructor does after an explicit Stop: once joined, the thread
    // is no longer joinable. When Serve runs on the caller's own thread there is nothing to join.
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void TResultsService::Delay() const
{
    // Blocks the calling thread; zero or a negative delay returns at once.
    if (delayMs_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
}

void TResultsService::SendRefused(const httplib::Request &request, httplib::Response &response, int status,
                                  const std::string &why) const
{
    response.status = status;
    SendHtml(request, response, RefusedPage(status, why));
}

std::string TResultsService::RefusedPage(int status, const std::string &why) const
{
    std::string text;
    // The reason in why is used only for other statuses; the two limits have their own words. 16 *
    // 1024 * 1024 bytes are shown as "16 MB".
    if (status == 413)
        text = "送られた内容が大きすぎます。一度に送れるのは " +
               WithSeparators(static_cast<long long>(MaxRequestBody / (1024 * 1024))) + " MB までです。" +
               advice_.tooLarge;
    else if (status == 414)
        text = "アドレスが長すぎます（" + WithSeparators(MaxRequestAddress) + " バイトまで）。" + advice_.tooLong;
    else
        text = "送られた内容を読めませんでした。" + why;
    // The sentence is escaped whole, along with any advice or reason in it, while onward goes in
    // as it is and so must be finished markup.
    return PageHead("送られた内容を読めません", "UTF-8", "") + "<p>" + EscapeHtml(text) + "</p>\n" + advice_.onward +
           "</body></html>\n";
}
