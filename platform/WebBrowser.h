#pragma once
// Loads web pages for the window: navigate, watch the ready state, read
// the loaded document's HTML. It sits hidden under the window's other
// controls and draws nothing of its own.
//
// HTTP and HTTPS go through one connection library handle for the
// browser's life, driven by the window's own event loop: connections are
// kept open between pages, redirects are followed (never from HTTPS down to
// HTTP), cookies are kept in memory, compressed answers are accepted. No
// proxy is used, as none ever was: the owner's key must not pass one.

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>

// A page could not be loaded or read as a document; the message says why.
class TBrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    enum { READYSTATE_LOADING = 1, READYSTATE_COMPLETE = 4 };

    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    // A load that receives nothing for this long fails like a broken
    // connection; a slow page that keeps sending is never cut off.
    void SetStallTimeout(int milliseconds) { stallTimeoutMs_ = milliseconds; }

    // A page grows no larger than this (as decoded from its compression,
    // whichever way it arrives): past it the load is abandoned at once and
    // fails. A real results page is well under a megabyte.
    static constexpr qint64 DefaultPageSizeLimit = 8 * 1024 * 1024;
    void SetPageSizeLimit(qint64 bytes) { pageSizeLimit_ = bytes; }

    // Requests to this origin (scheme, host and port) carry the header;
    // requests anywhere else never do, and a redirect from the origin to
    // anywhere else ends the load. An empty value sends it nowhere.
    void SetOriginHeader(const QUrl &origin, const QByteArray &name, const QByteArray &value);

    // Starts loading url and returns at once; a load still under way is
    // abandoned. "about:blank" completes at once, without any network.
    void Navigate(const QString &url);
    // READYSTATE_COMPLETE once the current page has finished loading, with
    // or without success.
    int ReadyState() const { return readyState_; }
    // The loaded document's element content as code page 932 text, tag
    // names in upper case. Throws TBrowserError when the page failed to
    // load or is not an HTML document.
    std::string DocumentElementInnerHtml() const;

private:
    struct TTransfer;
    friend struct TTransfer;
    void Begin(const QUrl &url);
    void Done(int result);
    void Redirect(const QUrl &target);
    void Stalled();
    void Fail(const QString &failure);
    void Abandon();

    std::unique_ptr<TTransfer> transfer_;
    int readyState_ = READYSTATE_COMPLETE;
    int stallTimeoutMs_ = 60000;
    qint64 pageSizeLimit_ = DefaultPageSizeLimit;
    QTimer *stallTimer_;
    QByteArray body_;
    QByteArray contentType_;
    QString failure_; // empty when the page loaded
    QUrl headerOrigin_;
    QByteArray headerName_;
    QByteArray headerValue_;
};

// The Japanese words for a transport failure, as the error box shows them;
// a failure without words of its own shows its code after them.
QString DescribeNetworkError(QNetworkReply::NetworkError error);

// Why a load must not follow a redirect from `from` to `target`, its
// redirects'th, in the error box's words (empty when it may): a request
// carrying the owner's key stays at the key's origin; any other goes to
// HTTP or HTTPS only, never from HTTPS down to HTTP, at most 50 times.
QString RedirectRefusal(const QUrl &from, const QUrl &target, int redirects, const QUrl *keyOrigin);

// The error box's text for a page that grew past the size limit.
QString PageTooLargeMessage(qint64 limit, const QUrl &url);
