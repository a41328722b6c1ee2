/*
 * Gets a run its local service and the key for it, and decides whether the one-time notice is due.
 * EnsureLocalService probes the endpoint, starts the service only when the connection is refused,
 * then probes again until it identifies itself as this user's. The key it returns is what
 * ShouldSuggestFetching needs to ask about the sources. That function and RememberSuggested share
 * one entry in the notices file, whose mere presence silences the notice for good.
 */
#include "app/LocalService.h"

#include "app/TFHitTally.h"
#include "owner/OwnerKey.h"
#include "platform/DetachedProgram.h"
#include "system/CurrentUser.h"
#include "system/PortListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <stdexcept>

namespace {

// What the service answers at this path, so that pages from another
// program on the port are never read for counts.
constexpr const char *IdentityPath = "/hittally/service";
constexpr const char *Identity = "hittally-results-service";

// Nobody is the only answer that lets a start or a wait go on; OurService ends it with success and
// the other three become exceptions in OurServiceAnswers.
enum class TAnswer { OurService, Nobody, SomethingElse, AnotherUsers, KeyRefused };

// Sends one identity request and sorts the outcome. The nested event loop keeps the window's
// events running meanwhile, so the caller can be re-entered by user actions.
TAnswer Ask(const QUrl &endpoint, const QByteArray &key, int timeoutMs)
{
    // Another account's program on the port never sees the key.
    const std::optional<TUserId> listener = PortListenerOwner(endpoint.port());
    // When no owner can be told, the probe still goes ahead and the reply decides.
    if (listener && *listener != CurrentUserId())
        return TAnswer::AnotherUsers;
    QNetworkAccessManager network;
    QUrl url = endpoint;
    url.setPath(QString::fromLatin1(IdentityPath));
    QNetworkRequest request(url);
    if (!key.isEmpty())
        request.setRawHeader(OwnerKeyHeader, key);
    // The answer says who it is; it never sends the key anywhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QEventLoop wait;
    // Whichever comes first, the timer or the finished reply, ends the loop; isFinished() below
    // tells which it was.
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    // This value stands for whatever no branch below claims, such as a 404 or a successful page
    // with some other body.
    TAnswer answer = TAnswer::SomethingElse;
    if (!reply->isFinished())
        answer = TAnswer::SomethingElse; // something holds the port and does not answer
    else if (reply->error() == QNetworkReply::ConnectionRefusedError)
        answer = TAnswer::Nobody;
    else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        answer = TAnswer::KeyRefused;
    else if (reply->error() == QNetworkReply::NoError) {
        // The expected body is the identity, one space and the user's text. The identity has 24
        // characters, so the user's text starts at offset 25; trimming keeps a final line break
        // out of the comparison. A body with the identity alone has no space after it and stays
        // SomethingElse.
        const QByteArray body = reply->readAll().trimmed();
        if (body.startsWith(QByteArray(Identity) + ' ') &&
            IsCurrentUserText(body.mid(static_cast<qsizetype>(std::strlen(Identity)) + 1).toStdString()))
            answer = TAnswer::OurService;
        else if (body.startsWith(QByteArray(Identity) + ' '))
            answer = TAnswer::AnotherUsers; // it would count in that user's documents
    }
    reply->abort();
    delete reply;
    return answer;
}

// A program named in the settings wins over both places searched.
QString ServiceProgram(const THitTallySettings &settings)
{
    if (!settings.LocalServiceProgram.isEmpty())
        return settings.LocalServiceProgram;
    // Installed beside the program, or wherever the path finds it.
    const QString beside = ProgramBeside(QStringLiteral("hittally-results-service"));
    return beside.isEmpty() ? QStringLiteral("hittally-results-service") : beside;
}

// What the notices file says of the installed documentation's notice.
constexpr const char *NoticeKey = "installed-documentation";
constexpr const char *SourcesPath = "/hittally/sources";

[[noreturn]] void AnotherUsersServiceAnswers(const QUrl &endpoint)
{
    throw std::runtime_error(QStringLiteral("%1 では別のユーザーの検索サービスが応答しています。"
                                            "そのサービスが終わってからもう一度実行してください。")
                                 .arg(endpoint.authority())
                                 .toStdString());
}

[[noreturn]] void KeyRefused(const QUrl &endpoint)
{
    throw std::runtime_error(
        QStringLiteral("%1 の検索サービスは別のユーザーのものか、このユーザーの鍵を受け付けませんでした。"
                       "そのサービスが終わってからもう一度実行してください。")
            .arg(endpoint.authority())
            .toStdString());
}

[[noreturn]] void SomethingElseAnswers(const QUrl &endpoint)
{
    throw std::runtime_error(QStringLiteral("%1 では HitTally の検索サービスではないプログラムが応答しています。"
                                            "そのプログラムを終了してからもう一度実行してください。")
                                 .arg(endpoint.authority())
                                 .toStdString());
}

// Whether our own service answers and takes the key; false when nobody
// answers. Any other answer ends the run with the user's words for it.
bool OurServiceAnswers(const QUrl &endpoint, const QByteArray &key, int timeoutMs)
{
    // The three throwing helpers are [[noreturn]], so their cases need no break and cannot run
    // into the next one; only Nobody reaches the return of false.
    switch (Ask(endpoint, key, timeoutMs)) {
    case TAnswer::OurService:
        return true;
    case TAnswer::SomethingElse:
        SomethingElseAnswers(endpoint);
    case TAnswer::AnotherUsers:
        AnotherUsersServiceAnswers(endpoint);
    case TAnswer::KeyRefused:
        KeyRefused(endpoint);
    case TAnswer::Nobody:
        break;
    }
    return false;
}

} // namespace

QByteArray EnsureLocalService(QWidget *parent, const THitTallySettings &settings)
{
    // The empty key also makes ShouldSuggestFetching return at once, so a remote endpoint is never
    // asked about its sources.
    if (!settings.StartLocalService)
        return {};
    const QUrl endpoint(QString::fromStdString(settings.SearchEndpoint));
    // Read at every check: the service makes the key at its first start.
    QByteArray key = QByteArray::fromStdString(ReadOwnerKey());
    if (OurServiceAnswers(endpoint, key, 3000))
        return key;

    // The port is taken from the endpoint, so the service listens where the probes ask. With the
    // default of 15 * 60 the last argument is "900", in seconds.
    const QStringList arguments{QStringLiteral("--port"), QString::number(endpoint.port()),
                                QStringLiteral("--idle-exit"), QString::number(settings.LocalServiceIdleSeconds)};
    if (!StartDetached(ServiceProgram(settings), arguments))
        throw std::runtime_error(
            QStringLiteral("検索サービス（hittally-results-service）を起動できません").toStdString());

    // A minimum and maximum of 0 give a busy indicator without a percentage, as the length of the
    // start is unknown.
    QProgressDialog progress(QStringLiteral("検索サービスを起動しています。\n"
                                            "初めての起動では文書の索引を作るため、しばらくかかります。"),
                             QStringLiteral("中止"), 0, 0, parent);
    progress.setWindowTitle(QCoreApplication::applicationName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    QElapsedTimer waited;
    waited.start();
    // Each round looks at the cancel button, probes, and only then checks the deadline, so at
    // least one probe follows the start however short the timeout. A probe that finds anything but
    // our service or nobody leaves the loop by exception.
    for (;;) {
        if (progress.wasCanceled())
            throw TRunAbandoned();
        key = QByteArray::fromStdString(ReadOwnerKey());
        if (OurServiceAnswers(endpoint, key, 1000))
            return key;
        if (waited.elapsed() > settings.LocalServiceStartTimeoutMs)
            throw std::runtime_error(QStringLiteral("検索サービスが起動しません").toStdString());
        // The pause runs an event loop rather than sleeping, so the dialog repaints and its cancel
        // button works between probes.
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

// The conditions that need no network come first, so a notice already settled costs no request.
std::optional<TCountedIn> ShouldSuggestFetching(const THitTallySettings &settings, const QByteArray &key)
{
    if (key.isEmpty() || settings.NoticesFile.isEmpty() || !settings.SuggestFetching)
        return std::nullopt;
    QSettings notices(settings.NoticesFile, QSettings::IniFormat);
    // The value is not read: "said" and "other sources kept" silence the notice alike.
    if (notices.contains(QString::fromLatin1(NoticeKey)))
        return std::nullopt;
    QUrl url(QString::fromStdString(settings.SearchEndpoint));
    url.setPath(QString::fromLatin1(SourcesPath));
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader(OwnerKeyHeader, key);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    // A timeout, an error or unreadable JSON all end as an empty object, which the isBool() test
    // below turns into no notice and nothing remembered.
    const QJsonObject status = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                   ? QJsonDocument::fromJson(reply->readAll()).object()
                                   : QJsonObject();
    reply->abort();
    delete reply;
    const QJsonValue only = status.value(QStringLiteral("installed_documentation_only"));
    if (!only.isBool())
        return std::nullopt; // no answer, or a service that does not say: asked again at the next run
    // Only this outcome is written here. When the notice is due, the entry is left to
    // RememberSuggested, so a run abandoned before the notice is shown does not use it up.
    if (!only.toBool()) {
        notices.setValue(QString::fromLatin1(NoticeKey), QStringLiteral("other sources kept"));
        return std::nullopt;
    }
    const QJsonValue sources = status.value(QStringLiteral("sources"));
    // An empty array selects Nothing; a list with entries, or no list at all, selects
    // InstalledDocumentation.
    return sources.isArray() && sources.toArray().isEmpty() ? TCountedIn::Nothing : TCountedIn::InstalledDocumentation;
}

// Call it only after ShouldSuggestFetching has returned a value, which guarantees that NoticesFile
// is not empty. The entry reaches the file at the latest when the QSettings object is destroyed on
// return.
void RememberSuggested(const THitTallySettings &settings)
{
    QSettings notices(settings.NoticesFile, QSettings::IniFormat);
    notices.setValue(QString::fromLatin1(NoticeKey), QStringLiteral("said"));
}
