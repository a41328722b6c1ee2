/*
 * Loads one page at a time through libcurl's multi interface, driven by Qt's event loop. Navigate
 * prepares a load and Begin hands its request to the library, which asks for socket notifiers and
 * a timer through callbacks; when these fire, Drive lets it work, and the header and body
 * callbacks fill the transfer's fields and body_. A finished request goes to Done, which fails the
 * load, follows a redirect through Begin again, or keeps the page. Whatever the outcome, the ready
 * state becomes complete, and a failure waits in failure_ until the document is asked for.
 */
#include "platform/WebBrowser.h"

#include "html/HtmlDocument.h"
#include "html/PageCharset.h"
#include "text/CodePage932.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

#include <curl/curl.h>

#include <map>

namespace {

// As many redirects as a page may take before it is given up.
constexpr int MaxRedirects = 50;

const char *const Accept = "Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.8";
const char *const AcceptLanguage = "Accept-Language: ja,en;q=0.5";
// Every compression the library can undo, the most compact first.
const char *const AcceptEncoding = "zstd, br, gzip, deflate";

bool SameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == u"https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

bool IsRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// The transport failure a library result stands for, in the words the
// error box has for it.
QNetworkReply::NetworkError NetworkErrorOf(CURLcode code)
{
    // A load stopped by one of the callbacks here needs no case: Done reports the callback's own
    // text before it looks at the library's result.
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_BAD_CONTENT_ENCODING:
        return QNetworkReply::UnknownContentError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QNetworkReply::ProtocolUnknownError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QNetworkReply::ProtocolFailure;
    case CURLE_TOO_MANY_REDIRECTS:
        return QNetworkReply::TooManyRedirectsError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QString LoadFailure(QNetworkReply::NetworkError error, const QUrl &url)
{
    return QStringLiteral("検索ページを読み込めませんでした（%1）: %2")
        .arg(DescribeNetworkError(error), url.toDisplayString(QUrl::RemoveQuery));
}

} // namespace

// The connection library's handles and the sockets it asked the event loop
// to watch, and what is known of the answer being received.
struct TWebBrowser::TTransfer {
    explicit TTransfer(TWebBrowser *browser);
    ~TTransfer();
    TTransfer(const TTransfer &) = delete;
    TTransfer &operator=(const TTransfer &) = delete;

    // The library calls these four as plain C functions, so they are static and get the TTransfer
    // back through the pointer registered in the constructor.
    static int WatchSocket(CURL *, curl_socket_t socket, int what, void *transfer, void *);
    static int SetTimer(CURLM *, long milliseconds, void *transfer);
    static std::size_t HeaderLine(char *data, std::size_t size, std::size_t count, void *transfer);
    static std::size_t BodyPiece(char *data, std::size_t size, std::size_t count, void *transfer);
    // Lets the library work on a socket that is ready (or on its timeouts)
    // and hands a finished load to the browser.
    void Drive(curl_socket_t socket, int events);
    // Takes the request under way, if any, out of the library's hands.
    void Detach()
    {
        // Clearing active also makes Drive pass over any completion message still queued for the
        // request taken out.
        if (active)
            curl_multi_remove_handle(multi, easy);
        active = false;
    }

    TWebBrowser *browser;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    QTimer timer;
    struct TWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    // Both notifiers of an entry are created together and belong to the browser widget;
    // WatchSocket alone adds and removes entries.
    std::map<curl_socket_t, TWatch> watches;
    bool active = false; // a request is under way

    // The request under way and its answer.
    QUrl url;
    // Decided once per load by Navigate. The header list stays on the handle through redirects, so
    // Redirect uses this flag to keep such a load at the header's origin.
    bool withHeader = false;
    int redirects = 0;
    long status = 0;
    QByteArray reason;
    bool encoded = false;     // the answer names a content encoding
    bool hasLocation = false; // and a place to go instead
    bool redirected = false;  // its body is not the page
    qint64 length = -1;       // as its header says
    QString failure;          // decided inside a callback, reported when the load ends
};

TWebBrowser::TTransfer::TTransfer(TWebBrowser *owner) : browser(owner)
{
    // The library's global start-up runs once per process; later browsers reuse its result.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    multi = initialised ? curl_multi_init() : nullptr;
    easy = initialised ? curl_easy_init() : nullptr;
    if (!multi || !easy)
        throw TBrowserError("the connection library could not be started");
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &TTransfer::WatchSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &TTransfer::SetTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, browser, [this] { Drive(CURL_SOCKET_TIMEOUT, 0); });

    // Keeps the library from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are looked at one by one: the policy is the browser's.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Besides sending the header, this makes the library undo the compression itself, so BodyPiece
    // receives and counts decoded bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, AcceptEncoding);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies kept in memory
    const std::string agent =
        (QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion()).toStdString();
    // The library copies string options, so agent may end with the constructor.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TTransfer::HeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::BodyPiece);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

// The request leaves the multi handle before either handle is freed, and the header list goes last
// because the easy handle refers to it without owning it. Cleaning up may still call WatchSocket
// or SetTimer; watches and timer are members, so they outlive this body.
TWebBrowser::TTransfer::~TTransfer()
{
    Detach();
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
}

// The library calls this whenever its interest in a socket changes. The first call for a socket
// creates its two notifiers, later calls only switch them on or off, and CURL_POLL_REMOVE drops
// them.
int TWebBrowser::TTransfer::WatchSocket(CURL *, curl_socket_t socket, int what, void *transfer, void *)
{
    auto *self = static_cast<TTransfer *>(transfer);
    if (what == CURL_POLL_REMOVE) {
        const auto watched = self->watches.find(socket);
        if (watched != self->watches.end()) {
            // Possibly the notifier whose signal is being handled right now.
            for (QSocketNotifier *notifier : {watched->second.read, watched->second.write}) {
                // Switched off at once, since the socket may be closed before the event loop gets
                // to the deletion. Deleting directly would destroy an object that may still be
                // emitting its signal.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            self->watches.erase(watched);
        }
        return 0;
    }
    TWatch &watch = self->watches[socket];
    if (!watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, self->browser);
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, self->browser);
        QObject::connect(watch.read, &QSocketNotifier::activated, self->browser,
                         [self, socket] { self->Drive(socket, CURL_CSELECT_IN); });
        QObject::connect(watch.write, &QSocketNotifier::activated, self->browser,
                         [self, socket] { self->Drive(socket, CURL_CSELECT_OUT); });
    }
    // CURL_POLL_INOUT has both bits and enables both. The write notifier must be off when not
    // asked for: an idle socket is nearly always writable and would wake the loop without pause.
    watch.read->setEnabled((what & CURL_POLL_IN) != 0);
    watch.write->setEnabled((what & CURL_POLL_OUT) != 0);
    return 0;
}

// A negative time means the library needs no timer. Zero still goes through the event loop, so the
// library is not entered again from inside its own callback. The cap of one day, 86,400,000 ms,
// keeps the value within an int.
int TWebBrowser::TTransfer::SetTimer(CURLM *, long milliseconds, void *transfer)
{
    auto *self = static_cast<TTransfer *>(transfer);
    if (milliseconds < 0)
        self->timer.stop();
    else
        self->timer.start(static_cast<int>(std::min(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

// Gets one header line per call, of every answer including redirects. The fields gathered from the
// lines are judged at the blank line that ends the header. Any return value other than the bytes
// received makes the library abort the load.
std::size_t TWebBrowser::TTransfer::HeaderLine(char *data, std::size_t size, std::size_t count, void *transfer)
{
    auto *self = static_cast<TTransfer *>(transfer);
    TWebBrowser *browser = self->browser;
    const std::size_t bytes = size * count;
    // Starting without an argument reuses the interval Navigate set, so a changed stall timeout
    // takes effect with the next Navigate.
    browser->stallTimer_->start();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A status line begins each answer, interim ones included.
        const QList<QByteArray> parts = line.split(' ');
        self->status = parts.size() > 1 ? parts[1].toLong() : 0;
        // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives status 404
        // and "Not Found". HTTP/2 sends none, so "HTTP/2 200" has no second space and leaves it
        // empty.
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        self->reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
        // What an earlier answer of the same request said, such as an interim one, must not be
        // taken for this one's.
        self->encoded = false;
        self->hasLocation = false;
        self->redirected = false;
        self->length = -1;
        return bytes;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-encoding")
            self->encoded = true;
        else if (name == "location")
            self->hasLocation = true;
        else if (name == "content-length")
            self->length = line.mid(colon + 1).trimmed().toLongLong();
        return bytes;
    }
    // The end of an answer's header.
    self->redirected = self->hasLocation && IsRedirectStatus(self->status);
    // An uncompressed page says its size up front: one too large is
    // refused before its body arrives.
    if (self->status >= 200 && !self->redirected && !self->encoded && self->length > browser->pageSizeLimit_) {
        // The blank line itself has bytes, so returning 0 counts as a refusal and ends the load. A
        // compressed answer does not come here, as its length says nothing about the decoded size;
        // BodyPiece limits that one.
        self->failure = PageTooLargeMessage(browser->pageSizeLimit_, self->url);
        return 0;
    }
    return bytes;
}

// Appends a decoded piece to body_ only if it fits whole. With a limit of 8,388,608 and 8,380,000
// bytes held there is room for 8,608, so a piece of 16,384 is refused before anything is added.
std::size_t TWebBrowser::TTransfer::BodyPiece(char *data, std::size_t size, std::size_t count, void *transfer)
{
    auto *self = static_cast<TTransfer *>(transfer);
    TWebBrowser *browser = self->browser;
    const std::size_t bytes = size * count;
    // Every piece that arrives shows the server is still there.
    browser->stallTimer_->start();
    // A redirect's body is accepted and dropped. Refusing it would end the request with an error
    // before Done could follow the redirect.
    if (self->redirected)
        return bytes;
    // The page, as decoded from its compression, grows no larger than the
    // limit.
    if (static_cast<qint64>(bytes) > browser->pageSizeLimit_ - browser->body_.size()) {
        self->failure = PageTooLargeMessage(browser->pageSizeLimit_, self->url);
        return 0;
    }
    browser->body_.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// The one place where the library does its work: the header, body, socket and timer callbacks can
// all run inside curl_multi_socket_action. Completions are collected afterwards, so Done runs
// outside those callbacks and may start another request.
void TWebBrowser::TTransfer::Drive(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE || !active)
            continue;
        // Copied first, because removing the handle invalidates the message.
        const CURLcode result = message->data.result;
        // Must come before Done: a redirect adds the same easy handle again, which the library
        // refuses while it is still attached.
        Detach();
        browser->Done(result);
    }
}

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent), stallTimer_(new QTimer(this))
{
    stallTimer_->setSingleShot(true);
    connect(stallTimer_, &QTimer::timeout, this, &TWebBrowser::Stalled);
}

TWebBrowser::~TWebBrowser()
{
    // Done here, while the widget and its stall timer are still whole, because the library's
    // callbacks reach them through the browser pointer.
    transfer_.reset();
}

// Takes the request out but keeps the handles, so open connections and cookies serve the next
// load.
void TWebBrowser::Abandon()
{
    stallTimer_->stop();
    if (transfer_)
        transfer_->Detach();
}

// Ends the load as complete rather than leaving it loading, so a caller waiting on ReadyState
// always gets an end; DocumentElementInnerHtml then throws the text stored here. The part of the
// page already received is dropped.
void TWebBrowser::Fail(const QString &failure)
{
    Abandon();
    body_.clear();
    failure_ = failure;
    readyState_ = READYSTATE_COMPLETE;
}

void TWebBrowser::Stalled()
{
    // Navigate starts the timer even when Begin has already failed. Without this check the timeout
    // would later replace that failure's text.
    if (!transfer_ || !transfer_->active)
        return;
    Fail(LoadFailure(QNetworkReply::TimeoutError, transfer_->url));
}

// Only stores the values; Navigate compares origins and builds the header when the next load
// starts.
void TWebBrowser::SetOriginHeader(const QUrl &origin, const QByteArray &name, const QByteArray &value)
{
    headerOrigin_ = origin;
    headerName_ = name;
    headerValue_ = value;
}

// Resets everything the previous load left before anything new begins. The transfer is created on
// the first load that needs the network and reused from then on.
void TWebBrowser::Navigate(const QString &url)
{
    Abandon();
    body_.clear();
    contentType_.clear();
    failure_.clear();
    if (url == u"about:blank") {
        readyState_ = READYSTATE_COMPLETE;
        return;
    }
    readyState_ = READYSTATE_LOADING;
    if (!transfer_)
        transfer_ = std::make_unique<TTransfer>(this);
    const QUrl target(url, QUrl::TolerantMode);
    transfer_->withHeader = !headerValue_.isEmpty() && SameOrigin(target, headerOrigin_);
    transfer_->redirects = 0;
    // The library keeps only a pointer to this list, so it must live as long as requests use it.
    // Freeing it is possible here because Abandon has detached the handle, and the new list is set
    // before Begin attaches it again.
    curl_slist_free_all(transfer_->headers);
    transfer_->headers = nullptr;
    // A header that is not to be sent becomes an empty entry, which the loop skips. The strings
    // are copied into the list, so these temporaries may go.
    for (const QByteArray &header : {QByteArray(Accept), QByteArray(AcceptLanguage),
                                     transfer_->withHeader ? headerName_ + ": " + headerValue_ : QByteArray(),
                                     QByteArray("Connection: Keep-Alive")})
        if (!header.isEmpty())
            transfer_->headers = curl_slist_append(transfer_->headers, header.constData());
    curl_easy_setopt(transfer_->easy, CURLOPT_HTTPHEADER, transfer_->headers);
    Begin(target);
    stallTimer_->start(stallTimeoutMs_);
}

// One request of a load: its first, or the one a redirect asks for.
void TWebBrowser::Begin(const QUrl &url)
{
    TTransfer &transfer = *transfer_;
    transfer.url = url;
    // The remaining answer fields are reset by HeaderLine when the status line arrives.
    transfer.status = 0;
    transfer.reason.clear();
    transfer.redirected = false;
    transfer.failure.clear();
    body_.clear();
    curl_easy_setopt(transfer.easy, CURLOPT_URL, url.toEncoded().constData());
    // Nothing is sent yet: adding the handle makes the library set its timer, and the first Drive
    // comes from the event loop. That is why Navigate can return at once.
    transfer.active = curl_multi_add_handle(transfer.multi, transfer.easy) == CURLM_OK;
    if (!transfer.active)
        Fail(LoadFailure(QNetworkReply::UnknownNetworkError, url));
}

// The count is raised before the check, so the first redirect is number 1; number 50 is still
// followed and number 51 is refused. The ready state stays at loading across the hops.
void TWebBrowser::Redirect(const QUrl &target)
{
    const QString refusal = RedirectRefusal(transfer_->url, target, ++transfer_->redirects,
                                            transfer_->withHeader ? &headerOrigin_ : nullptr);
    if (refusal.isEmpty())
        Begin(target);
    else
        Fail(refusal);
}

QString RedirectRefusal(const QUrl &from, const QUrl &target, int redirects, const QUrl *keyOrigin)
{
    if (keyOrigin && !SameOrigin(target, *keyOrigin))
        return QStringLiteral("検索ページを読み込めませんでした（検索サービスが別の場所へ転送しようとしました）: %1")
            .arg(target.toDisplayString(QUrl::RemoveQuery));
    if (target.scheme() != u"http" && target.scheme() != u"https")
        return LoadFailure(QNetworkReply::ProtocolUnknownError, target);
    if (from.scheme() == u"https" && target.scheme() == u"http")
        return LoadFailure(QNetworkReply::InsecureRedirectError, from);
    if (redirects > MaxRedirects)
        return LoadFailure(QNetworkReply::TooManyRedirectsError, from);
    return {};
}

// The order of the checks matters. A callback's own text comes before the library's result, which
// would only say that the callback refused data, and a redirect is followed before the status is
// judged. The handle is already detached when this runs.
void TWebBrowser::Done(int result)
{
    TTransfer &transfer = *transfer_;
    if (!transfer.failure.isEmpty()) {
        Fail(transfer.failure);
        return;
    }
    if (result != CURLE_OK) {
        Fail(LoadFailure(NetworkErrorOf(static_cast<CURLcode>(result)), transfer.url));
        return;
    }
    if (transfer.redirected) {
        char *target = nullptr;
        // With following turned off, the library still reports where it would have gone, as an
        // absolute address. The string belongs to the handle, so it is copied into a QUrl before
        // Begin reuses the handle. If there is none, the answer is treated as the page, with an
        // empty body.
        curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &target);
        if (target) {
            Redirect(QUrl(QString::fromUtf8(target), QUrl::TolerantMode));
            return;
        }
    }
    if (transfer.status >= 400) {
        // Status 404 with the reason "Not Found" gives "HTTP 404 Not Found"; without a reason only
        // the number is shown. The error page's body stays in body_, but failure_ keeps it from
        // being read.
        QString what = QStringLiteral("HTTP %1").arg(transfer.status);
        if (!transfer.reason.isEmpty())
            what += QLatin1Char(' ') + QString::fromLatin1(transfer.reason);
        failure_ = QStringLiteral("検索ページを読み込めませんでした（%1）").arg(what);
    } else {
        char *type = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &type);
        // The pointer belongs to the handle, hence the copy; it is null when the answer names no
        // type.
        contentType_ = type ? QByteArray(type) : QByteArray();
    }
    stallTimer_->stop();
    readyState_ = READYSTATE_COMPLETE;
}

// Call only once ReadyState is complete: during a load, body_ may hold just part of a page and
// contentType_ is not yet set. A load failure is reported before the type is checked.
std::string TWebBrowser::DocumentElementInnerHtml() const
{
    if (!failure_.isEmpty())
        throw TBrowserError(failure_.toStdString());
    const std::string_view contentType(contentType_.constData(), static_cast<std::size_t>(contentType_.size()));
    if (!html::IsDocumentType(contentType))
        throw TBrowserError(QStringLiteral("検索結果が HTML 文書ではありません（%1）")
                                .arg(QString::fromLatin1(contentType_))
                                .toStdString());
    const std::string_view body(body_.constData(), static_cast<std::size_t>(body_.size()));
    // A page in the program's own code page stays in it.
    if (const std::optional<std::string_view> bytes = html::CodePageBytes(body, contentType))
        return html::DocumentInnerHtmlInCodePage(*bytes);
    // Any other page is decoded to UTF-8 first, and only the finished HTML is converted to code
    // page 932.
    return cp932::FromUtf8(html::DocumentInnerHtml(html::DecodeToUtf8(body, contentType)));
}

QString DescribeNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("接続が拒否されました");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("接続が切断されました");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("ホストが見つかりません");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("応答がありません");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS の接続を確立できません");
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("ネットワークが一時的に使えません");
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("ネットワークに接続できません");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("通信が許可されていません");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("転送先をたどれません");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("プロキシへの接続が拒否されました");
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("プロキシとの接続が切断されました");
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("プロキシが見つかりません");
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("プロキシから応答がありません");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("プロキシの認証が必要です");
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
        return QStringLiteral("アクセスが拒否されました");
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return QStringLiteral("ページが見つかりません");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("認証が必要です");
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("要求を送り直せません");
    case QNetworkReply::ContentConflictError:
        return QStringLiteral("ページの状態が要求と合いません");
    case QNetworkReply::UnknownContentError:
        // Among others: a compressed page that does not decompress.
        return QStringLiteral("受け取ったデータを読み取れません");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("この URL は読み込めません");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("サーバーの応答が通信の決まりに沿っていません");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("サーバー内部でエラーが起きました");
    case QNetworkReply::OperationNotImplementedError:
        return QStringLiteral("サーバーがこの要求に対応していません");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("サービスが利用できません");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("ネットワークで不明なエラーが起きました");
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("プロキシで不明なエラーが起きました");
    case QNetworkReply::UnknownServerError:
        return QStringLiteral("サーバーで不明なエラーが起きました");
    case QNetworkReply::NoError:
        // Falls to the general sentence below, as does a value without a case; NoError would show
        // code 0.
        break;
    }
    return QStringLiteral("通信エラーが起きました (コード %1)").arg(static_cast<int>(error));
}

QString PageTooLargeMessage(qint64 limit, const QUrl &url)
{
    // 8,388,608 is a whole number of megabytes and reads "8 MB"; 1,500,000 is not and is given in
    // bytes, so the limit shown is never rounded.
    const QString size = limit % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(limit / (1024 * 1024))
                                                    : QStringLiteral("%1 バイト").arg(limit);
    return QStringLiteral("検索ページが大きすぎるため読み込みを中止しました（上限 %1）: %2")
        .arg(size, url.toDisplayString(QUrl::RemoveQuery));
}
