#include "platform/WebBrowser.h"

#include "html/HtmlDocument.h"
#include "html/PageCharset.h"
#include "text/CodePage932.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent), network_(new QNetworkAccessManager(this)), stallTimer_(new QTimer(this))
{
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    stallTimer_->setSingleShot(true);
    connect(stallTimer_, &QTimer::timeout, this, &TWebBrowser::Stalled);
}

TWebBrowser::~TWebBrowser()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void TWebBrowser::Abandon()
{
    stallTimer_->stop();
    if (reply_) {
        QNetworkReply *old = reply_;
        reply_ = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
}

void TWebBrowser::Fail(const QString &failure)
{
    Abandon();
    body_.clear();
    failure_ = failure;
    readyState_ = READYSTATE_COMPLETE;
}

void TWebBrowser::Stalled()
{
    if (!reply_)
        return;
    Fail(QStringLiteral("検索ページを読み込めませんでした（%1）: %2")
             .arg(DescribeNetworkError(QNetworkReply::TimeoutError), reply_->url().toDisplayString(QUrl::RemoveQuery)));
}

void TWebBrowser::TooLarge()
{
    Fail(PageTooLargeMessage(pageSizeLimit_, reply_->url()));
}

namespace {

bool SameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == u"https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

void TWebBrowser::SetOriginHeader(const QUrl &origin, const QByteArray &name, const QByteArray &value)
{
    headerOrigin_ = origin;
    headerName_ = name;
    headerValue_ = value;
}

void TWebBrowser::Redirected(QNetworkReply *reply, const QUrl &target)
{
    if (reply != reply_)
        return;
    if (SameOrigin(target, headerOrigin_)) {
        emit reply->redirectAllowed();
        return;
    }
    Fail(QStringLiteral("検索ページを読み込めませんでした（検索サービスが別の場所へ転送しようとしました）: %1")
             .arg(target.toDisplayString(QUrl::RemoveQuery)));
}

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
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion());
    request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "ja,en;q=0.5");
    const bool withHeader = !headerValue_.isEmpty() && SameOrigin(request.url(), headerOrigin_);
    if (withHeader) {
        request.setRawHeader(headerName_, headerValue_);
        // The header must not follow a redirect anywhere else.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    QNetworkReply *reply = network_->get(request);
    reply_ = reply;
    if (withHeader)
        connect(reply, &QNetworkReply::redirected, this,
                [this, reply](const QUrl &target) { Redirected(reply, target); });
    // Qt stops reading from the connection while this much waits unread,
    // so a page that arrives faster than the window takes it in cannot
    // pile up in memory beyond it.
    reply->setReadBufferSize(ReadBufferSize);
    // The page is taken in as it arrives, so that its size is known at
    // every moment and nothing piles up unread.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { Received(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { HeadersArrived(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
    // Every piece that arrives shows the server is still there.
    connect(reply, &QNetworkReply::downloadProgress, stallTimer_, [this] { stallTimer_->start(); });
    stallTimer_->start(stallTimeoutMs_);
}

void TWebBrowser::HeadersArrived(QNetworkReply *reply)
{
    if (reply != reply_)
        return;
    stallTimer_->start();
    // An uncompressed answer says its size up front: one too large is
    // refused before its body arrives.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > pageSizeLimit_ && !reply->hasRawHeader("Content-Encoding"))
        TooLarge();
}

void TWebBrowser::Received(QNetworkReply *reply)
{
    if (reply != reply_)
        return;
    stallTimer_->start();
    const qint64 room = pageSizeLimit_ - body_.size();
    if (reply->bytesAvailable() > room) {
        TooLarge();
        return;
    }
    body_ += reply->read(room);
}

void TWebBrowser::Finished(QNetworkReply *reply)
{
    if (reply != reply_)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        QString what = QStringLiteral("HTTP %1").arg(status);
        if (!reason.isEmpty())
            what += QLatin1Char(' ') + reason;
        failure_ = QStringLiteral("検索ページを読み込めませんでした（%1）").arg(what);
    } else if (reply->error() != QNetworkReply::NoError) {
        failure_ = QStringLiteral("検索ページを読み込めませんでした（%1）: %2")
                       .arg(DescribeNetworkError(reply->error()), reply->url().toDisplayString(QUrl::RemoveQuery));
    } else {
        Received(reply);
        if (!reply_)
            return; // the rest made the page too large
        contentType_ = reply->rawHeader("Content-Type");
    }
    stallTimer_->stop();
    reply_ = nullptr;
    reply->deleteLater();
    readyState_ = READYSTATE_COMPLETE;
}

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
        break;
    }
    return QStringLiteral("通信エラーが起きました (コード %1)").arg(static_cast<int>(error));
}

QString PageTooLargeMessage(qint64 limit, const QUrl &url)
{
    const QString size = limit % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(limit / (1024 * 1024))
                                                    : QStringLiteral("%1 バイト").arg(limit);
    return QStringLiteral("検索ページが大きすぎるため読み込みを中止しました（上限 %1）: %2")
        .arg(size, url.toDisplayString(QUrl::RemoveQuery));
}
