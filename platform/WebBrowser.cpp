#include "platform/WebBrowser.h"

#include "platform/HtmlDocument.h"
#include "platform/PageCharset.h"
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

void TWebBrowser::Stalled()
{
    if (!reply_)
        return;
    const QUrl url = reply_->url();
    Abandon();
    failure_ = QStringLiteral("検索ページを読み込めませんでした（%1）: %2")
                   .arg(DescribeNetworkError(QNetworkReply::TimeoutError), url.toDisplayString(QUrl::RemoveQuery));
    readyState_ = READYSTATE_COMPLETE;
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
    QNetworkReply *reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
    // Every piece that arrives shows the server is still there.
    connect(reply, &QNetworkReply::downloadProgress, stallTimer_, [this] { stallTimer_->start(); });
    connect(reply, &QNetworkReply::metaDataChanged, stallTimer_, [this] { stallTimer_->start(); });
    stallTimer_->start(stallTimeoutMs_);
}

void TWebBrowser::Finished(QNetworkReply *reply)
{
    if (reply != reply_)
        return;
    stallTimer_->stop();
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
        body_ = reply->readAll();
        contentType_ = reply->rawHeader("Content-Type");
    }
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
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("転送先をたどれません");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("この URL は読み込めません");
    default:
        return QStringLiteral("通信エラー %1").arg(static_cast<int>(error));
    }
}
