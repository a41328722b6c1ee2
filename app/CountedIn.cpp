/*
 * Asks the service's sources path what it counts in and blocks in a local event loop until the
 * reply finishes or two seconds pass. A late or failed reply becomes an empty JSON object, so one
 * final test covers both failure and success.
 */
#include "app/CountedIn.h"

#include "owner/OwnerKey.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

TCountedIn AskCountedIn(const THitTallySettings &settings, const QByteArray &key)
{
    QUrl url(QString::fromStdString(settings.SearchEndpoint));
    url.setPath(QStringLiteral("/hittally/sources"));
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader(OwnerKeyHeader, key);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    const QJsonObject status = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                   ? QJsonDocument::fromJson(reply->readAll()).object()
                                   : QJsonObject();
    reply->abort();
    delete reply;
    const QJsonValue sources = status.value(QStringLiteral("sources"));
    // Only an array that is present and empty means Nothing; a missing "sources", or one of
    // another type, fails isArray() and gives InstalledDocumentation.
    return sources.isArray() && sources.toArray().isEmpty() ? TCountedIn::Nothing : TCountedIn::InstalledDocumentation;
}
