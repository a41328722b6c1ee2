// The search run driven through the real window against an in-process
// results service whose pages and faults each test chooses.
#include "Glyphs.h"
#include "RawPageServer.h"
#include "TestSupport.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "platform/AppServices.h"
#include "platform/Memo.h"
#include "platform/WebBrowser.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"
#include "service/search/ServedIndex.h"
#include "system/CurrentUser.h"
#include "text/CodePage932.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include "SelfSignedCertificate.h"
#endif

using namespace std::chrono_literals;

namespace {

// A user other than the one the tests run as, as a service's identity line
// names them.
QByteArray AnotherUser()
{
#ifdef _WIN32
    return QByteArray::fromStdString(UserIdText(CurrentUserId() + "0")); // a longer last part of the identifier
#else
    return QByteArray::fromStdString(UserIdText(CurrentUserId() + 1));
#endif
}

struct TSeenRequest {
    std::string keyword; // the q parameter, UTF-8
    std::string rawQuery;
    httplib::Headers headers;
};

std::string RawQuery(const httplib::Request &request)
{
    const auto q = request.target.find('?');
    return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

void SendPage(httplib::Response &response, const std::string &utf8Page)
{
    response.set_content(cp932::FromUtf8(utf8Page), "text/html; charset=Shift_JIS");
}

QByteArray Sjis(const std::string &utf8)
{
    return QByteArray::fromStdString(cp932::FromUtf8(utf8));
}

// A results page whose count line stands below times repeats of openTag
// (each closed after it by closeTag, when that is not empty).
std::string DeepPage(int times, const std::string &openTag, const std::string &closeTag)
{
    std::string page = ResultsPage("deep", "12,345");
    const std::size_t stats = page.find("<p class=\"stats\">");
    const std::size_t statsEnd = page.find("</p>", stats) + 4;
    std::string open;
    std::string close;
    for (int i = 0; i < times; ++i) {
        open += openTag;
        close += closeTag;
    }
    page.insert(statsEnd, close);
    page.insert(stats, open);
    return page;
}

} // namespace

class TestSearchRun : public QObject, TWindowFixture {
    Q_OBJECT

    std::unique_ptr<TResultsService> server;
    int port = 0;

    std::mutex mutex;
    std::vector<TSeenRequest> seen;
    // Each test says what the service answers for a keyword (UTF-8).
    std::function<void(const std::string &keyword, const httplib::Request &, httplib::Response &)> answer;

    std::vector<TSeenRequest> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    // Pages that report the given counts, and a page without hits otherwise.
    void ServeCounts(const std::map<std::string, std::string> &counts)
    {
        answer = [counts](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            const auto it = counts.find(keyword);
            SendPage(response, it == counts.end() ? NoHitsPage(keyword) : ResultsPage(keyword, it->second));
        };
    }

    QStringList Rows() { return ::Rows(*Grid()); }

private slots:
    void init()
    {
        dialogs = std::make_shared<TRecordedDialogs>();
        seen.clear();
        ServeCounts({});
        server =
            std::make_unique<TResultsService>([this](const httplib::Request &request, httplib::Response &response) {
                const std::string keyword = request.get_param_value("q");
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.push_back({keyword, RawQuery(request), request.headers});
                }
                answer(keyword, request, response);
            });
        port = server->Start();
        QVERIFY(port > 0);
        Open(Endpoint(port));
    }

    void cleanup()
    {
        Close();
        server.reset();
    }

    void fillsTheGridLineByLine()
    {
        ServeCounts({{"りんご", "1,234"}, {"banana ", "56"}, {"C++", "7"}});
        Run(u"りんご\n\nbanana \nC++\n"_qs);
        QCOMPARE(Rows(), (QStringList{u"りんご|1234"_qs, u"|"_qs, u"banana |56"_qs, u"C++|7"_qs}));
        QCOMPARE(Get<QLabel>("LCnt")->text(), u"4件"_qs);
        QCOMPARE(Get<QLabel>("LNow")->text(), u"4件目"_qs);
        QVERIFY(dialogs->errorBoxes.isEmpty() && dialogs->standardBoxes.isEmpty());
        QVERIFY_IDLE(window.get());

        // Empty lines are not looked up; keywords arrive exactly as typed.
        const std::vector<TSeenRequest> requests = Seen();
        QCOMPARE(requests.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(requests[0].keyword), u"りんご"_qs);
        QCOMPARE(requests[1].keyword, std::string("banana "));
        QCOMPARE(requests[2].keyword, std::string("C++"));
        QCOMPARE(QString::fromStdString(requests[0].rawQuery),
                 u"hl=ja&q=%E3%82%8A%E3%82%93%E3%81%94&client=test-client&channel=test-channel"
                 "&adsafe=off&safe=off&lr=lang_ja"_qs);
        QVERIFY(QString::fromStdString(requests[2].rawQuery).contains(u"q=C%2B%2B&"_qs));
        // The loader asks for compressed answers and names itself.
        const auto &headers = requests[0].headers;
        QVERIFY(headers.count("Accept-Encoding") &&
                headers.find("Accept-Encoding")->second.find("gzip") != std::string::npos);
        QVERIFY(headers.count("User-Agent"));
        // A service other than the user's own never gets the owner's key.
        QVERIFY(!headers.count(OwnerKeyHeader));

        // The page-source box holds the last page as the loader wrote it out.
        QVERIFY(Get<TMemo>("Memo1")->Text().contains(u"に一致する<B>日本語</B>のページ"_qs));
    }

    void countsComeFromTheServicesDocuments()
    {
        QTemporaryDir corpus;
        QTemporaryDir db;
        for (const auto &[name, text] : {std::pair{"ls.1", "ls - ディレクトリの内容をリスト表示する"},
                                         std::pair{"cp.1", "cp - ファイルやディレクトリをコピーする"},
                                         std::pair{"mv.1", "mv - ファイルを移動する"}}) {
            QFile file(corpus.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        TIndexProgress quiet;
        quiet.advanced = [](long long, long long) {};
        quiet.skipped = [](const std::string &, const std::string &) {};
        UpdateIndex(db.path().toStdString(), {corpus.path().toStdString()}, quiet);
        TServedIndex index(db.path().toStdString());
        // The user's own service, which answers only with the key the
        // program reads and sends.
        TPageContext pages(SearchIn(index));
        TResultsService service(LoadOrMakeOwnerKey());
        ServePages(service, pages);
        const int servicePort = service.Start();
        QVERIFY(servicePort > 0);
        auto settings = TestSettings(dialogs, Endpoint(servicePort));
        settings.StartLocalService = true;
        Open(settings);
        Run(u"ディレクトリ\nファイル 移動\n存在しない"_qs);
        QCOMPARE(Rows(), (QStringList{u"ディレクトリ|2"_qs, u"ファイル 移動|1"_qs, u"存在しない|"_qs}));
        QVERIFY(Get<TMemo>("Memo1")->Text().contains(u"に一致する情報は見つかりませんでした"_qs));
    }

    void zeroFilledCounts_data()
    {
        QTest::addColumn<bool>("zeroFill");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("zero-filled") << true
                                     << QStringList{u"a|00000987"_qs, u"b|00001234"_qs, u"c|00000000"_qs,
                                                    u"d|3000000000"_qs, u"nothing|00000000"_qs};
        // Without zero-fill an empty count stays empty.
        QTest::newRow("as cut") << false
                                << QStringList{u"a|987"_qs, u"b|1234"_qs, u"c|"_qs, u"d|3000000000"_qs, u"nothing|"_qs};
    }

    void zeroFilledCounts()
    {
        QFETCH(bool, zeroFill);
        QFETCH(QStringList, rows);
        ServeCounts({{"a", "987"}, {"b", "1,234"}, {"c", ""}, {"d", "3,000,000,000"}});
        Get<QCheckBox>("CBZero")->setChecked(zeroFill);
        Run(u"a\nb\nc\nd\nnothing"_qs);
        QCOMPARE(Rows(), rows);
    }

    void anEmptyListIsAnError()
    {
        Run(u"a"_qs);
        Get<QLabel>("LCnt")->setText(u"stale"_qs);
        Run(QString());
        QCOMPARE(dialogs->errorBoxes, QStringList{u"エラー|項目がひとつもありません"_qs});
        QCOMPARE(Get<QLabel>("LCnt")->text(), QString());
        QCOMPARE(Rows(), QStringList{u"a|"_qs});
        QVERIFY_IDLE(window.get());
    }

    void aSecondRunShowsNothingOfTheFirst()
    {
        ServeCounts({{"one", "1"}, {"two", "2"}, {"three", "3"}, {"new", "9"}});
        Run(u"one\ntwo\nthree"_qs);
        QCOMPARE(Rows().size(), 3);
        Run(u"\nnew"_qs);
        QCOMPARE(Rows(), (QStringList{u"|"_qs, u"new|9"_qs}));
    }

    void theWindowStaysUsableDuringARun()
    {
        TGate gate;
        answer = [opened = gate.Opened()](const std::string &keyword, const httplib::Request &,
                                          httplib::Response &response) {
            if (keyword == "first")
                opened.wait_for(10s);
            SendPage(response, ResultsPage(keyword, keyword == "first" ? "5" : "7"));
        };
        Grid()->SetRowCount(3);
        TControlsSnapshot during;
        QString now;
        QTimer::singleShot(0, this, [&] {
            during = TControlsSnapshot::Of(window.get());
            now = Get<QLabel>("LNow")->text();
            // Toggled during the first lookup: applies from the next keyword on.
            Get<QCheckBox>("CBZero")->setChecked(true);
            // A header press must not re-order rows that are being filled.
            PressHeader(Grid(), 0);
            gate.Open();
        });
        Run(u"first\nsecond\n"_qs);
        QVERIFY(!during.run && !during.file && !during.keywords);
        QVERIFY(during.zeroFill);
        QVERIFY(during.waitCursor);
        QCOMPARE(now, u"1件目"_qs);
        QCOMPARE(Rows(), (QStringList{u"first|5"_qs, u"second|00000007"_qs}));
        QVERIFY(!Grid()->SortShown());
        QVERIFY_IDLE(window.get());
    }

    void closingTheWindowStopsTheRun()
    {
        TGate gate;
        answer = [opened = gate.Opened()](const std::string &keyword, const httplib::Request &,
                                          httplib::Response &response) {
            opened.wait_for(10s);
            SendPage(response, ResultsPage(keyword, "1"));
        };
        QApplication::setActiveWindow(window.get());
        QTimer::singleShot(0, this, [&] {
            QTest::keyClick(Grid(), Qt::Key_Escape);
            gate.Open();
        });
        Run(u"a\nb\nc"_qs);
        QVERIFY(!window->isVisible());
        QVERIFY(Seen().size() <= 1);
        QVERIFY(dialogs->standardBoxes.isEmpty());
        QVERIFY_IDLE(window.get());
    }

    void escapeWhileAPageLoadsEndsTheProgramCleanly()
    {
        Close(); // the program's own window is to be the only one
        TGate gate;
        answer = [opened = gate.Opened()](const std::string &keyword, const httplib::Request &,
                                          httplib::Response &response) {
            opened.wait_for(10s);
            SendPage(response, ResultsPage(keyword, "1"));
        };
        // Whatever goes wrong below ends the program's loop with an exit
        // code of its own rather than leaving it running.
        constexpr int NoWindow = 101;
        constexpr int NeverLoaded = 102;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(NeverLoaded); });
        giveUp.start(20000);
        QTimer::singleShot(0, this, [&] {
            QWidget *program = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TFHitTally *>(w) && w->isVisible())
                    program = w;
            if (!program) {
                QCoreApplication::exit(NoWindow);
                return;
            }
            // Escape arrives once the service holds the first request: its
            // page is still loading.
            auto *watch = new QTimer(program);
            connect(watch, &QTimer::timeout, program, [this, program, watch] {
                if (!Seen().empty()) {
                    watch->stop();
                    QTest::keyClick(program, Qt::Key_Escape);
                }
            });
            watch->start(5);
            Control<QPlainTextEdit>(program, "MemoChk")->setPlainText(u"a\nb\nc"_qs);
            QTest::mouseClick(Control<QPushButton>(program, "BRun"), Qt::LeftButton);
        });
        const int exitCode = RunHitTally(TestSettings(dialogs, Endpoint(port)));
        giveUp.stop();
        gate.Open();
        QCOMPARE(exitCode, 0);
        QCOMPARE(Seen().size(), std::size_t(1));
        QVERIFY(dialogs->standardBoxes.isEmpty());
    }

    void redirectsAreFollowedAndCookiesKept()
    {
        answer = [](const std::string &keyword, const httplib::Request &request, httplib::Response &response) {
            if (!request.has_param("moved")) {
                response.set_header("Set-Cookie", "session=abc; Path=/");
                response.set_redirect(request.target + "&moved=1");
                return;
            }
            const bool cookie = request.get_header_value("Cookie").find("session=abc") != std::string::npos;
            SendPage(response, ResultsPage(keyword, cookie ? "42" : "0"));
        };
        Run(u"x"_qs);
        QCOMPARE(Rows(), QStringList{u"x|42"_qs});
    }

    // A page that sends the loader round in circles ends the run in words,
    // after as many redirects as a page may take.
    void anEndlessRedirectEndsTheRun()
    {
        answer = [](const std::string &, const httplib::Request &request, httplib::Response &response) {
            response.set_redirect(request.target);
        };
        Run(u"round\nnever"_qs);
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(u"検索ページを読み込めませんでした（転送先をたどれません）"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Seen().size(), std::size_t(51));
        QCOMPARE(Rows(), (QStringList{u"round|"_qs, u"|"_qs}));
        QVERIFY_IDLE(window.get());
    }

    void whereARedirectMayLead_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("refusal"); // its start; empty: followed
        const QString service = u"http://127.0.0.1:18930/hws/search?q=a"_qs;
        const QString elsewhere =
            u"検索ページを読み込めませんでした（検索サービスが別の場所へ転送しようとしました）"_qs;
        const QString astray = u"検索ページを読み込めませんでした（転送先をたどれません）"_qs;
        const QString notWeb = u"検索ページを読み込めませんでした（この URL は読み込めません）"_qs;
        QTest::newRow("key, same origin") << service << u"http://127.0.0.1:18930/other"_qs << 1 << true << QString();
        QTest::newRow("key, another port")
            << service << u"http://127.0.0.1:18931/hws/search"_qs << 1 << true << elsewhere;
        QTest::newRow("key, another host")
            << service << u"http://localhost:18930/hws/search"_qs << 1 << true << elsewhere;
        QTest::newRow("key, up to https")
            << service << u"https://127.0.0.1:18930/hws/search"_qs << 1 << true << elsewhere;
        QTest::newRow("no key, anywhere")
            << u"http://a.example/x"_qs << u"http://b.example/y"_qs << 1 << false << QString();
        QTest::newRow("up to https") << u"http://a.example/x"_qs << u"https://b.example/y"_qs << 1 << false
                                     << QString();
        QTest::newRow("down to http") << u"https://a.example/x"_qs << u"http://a.example/y"_qs << 1 << false << astray;
        QTest::newRow("not the web") << u"http://a.example/x"_qs << u"file:///etc/passwd"_qs << 1 << false << notWeb;
        QTest::newRow("fiftieth") << u"http://a.example/x"_qs << u"http://a.example/x"_qs << 50 << false << QString();
        QTest::newRow("fifty-first") << u"http://a.example/x"_qs << u"http://a.example/x"_qs << 51 << false << astray;
    }

    void whereARedirectMayLead()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, redirects);
        QFETCH(bool, withKey);
        QFETCH(QString, refusal);
        const QUrl origin(u"http://127.0.0.1:18930"_qs);
        const QString got = RedirectRefusal(QUrl(from), QUrl(to), redirects, withKey ? &origin : nullptr);
        if (refusal.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.startsWith(refusal), qPrintable(got));
    }

    void failuresEndTheRunAndKeepWhatWasWritten_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 404 << u"検索ページを読み込めませんでした（HTTP 404 Not Found）"_qs;
        QTest::newRow("server error") << 500
                                      << u"検索ページを読み込めませんでした（HTTP 500 Internal Server Error）"_qs;
        QTest::newRow("an image") << 1 << u"検索結果が HTML 文書ではありません（image/png）"_qs;
        QTest::newRow("unavailable") << 503 << u"検索ページを読み込めませんでした（HTTP 503 Service Unavailable）"_qs;
        // Sent away to a block page: the refusal itself ends the run.
        QTest::newRow("too many requests")
            << 429 << u"検索ページを読み込めませんでした（HTTP 429 Too Many Requests）"_qs;
    }

    void failuresEndTheRunAndKeepWhatWasWritten()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        answer = [fault](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            if (keyword != "bad") {
                SendPage(response, ResultsPage(keyword, "12"));
            } else if (fault == 1) {
                response.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
            } else {
                response.status = fault;
                if (fault == 429)
                    response.set_header("Location", "/blocked");
                SendPage(response, ResultsPage(keyword, "99"));
            }
        };
        Get<QCheckBox>("CBZero")->setChecked(true);
        Run(u"good\nbad\nnever"_qs);
        QCOMPARE(dialogs->standardBoxes, QStringList{message});
        QCOMPARE(Rows(), (QStringList{u"good|00000012"_qs, u"bad|"_qs, u"|"_qs}));
        QCOMPARE(Seen().size(), std::size_t(2));
        QVERIFY_IDLE(window.get());
    }

    // Failures of the connection itself, each on the first keyword: the
    // message names the failure; the row is left empty and the run ends.
    void connectionFailuresEndTheRun_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << u"refused"_qs << u"検索ページを読み込めませんでした（接続が拒否されました）"_qs;
        QTest::newRow("untrusted certificate")
            << u"tls"_qs << u"検索ページを読み込めませんでした（TLS の接続を確立できません）"_qs;
        // Nothing arrives for longer than the window's stall limit.
        QTest::newRow("stalled") << u"stall"_qs << u"検索ページを読み込めませんでした（応答がありません）"_qs;
    }

    void connectionFailuresEndTheRun()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        TGate gate;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        std::unique_ptr<TSelfSignedCertificate> identity;
        std::unique_ptr<httplib::SSLServer> tls;
        std::thread serving;
#else
        if (fault == u"tls")
            QSKIP("the HTTP library here has no TLS to serve the test's certificate with");
#endif
        auto settings = TestSettings(dialogs, Endpoint(port));
        if (fault == u"refused") {
            server->Stop();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        } else if (fault == u"tls") {
            identity = std::make_unique<TSelfSignedCertificate>();
            tls = std::make_unique<httplib::SSLServer>(identity->cert, identity->key);
            tls->Get("/hws/search", [](const httplib::Request &, httplib::Response &response) {
                SendPage(response, ResultsPage("x", "1"));
            });
            const int tlsPort = tls->bind_to_any_port("127.0.0.1");
            QVERIFY(tlsPort > 0);
            serving = std::thread([server = tls.get()] { server->listen_after_bind(); });
            settings.SearchEndpoint = "https://127.0.0.1:" + std::to_string(tlsPort);
#endif
        } else {
            settings.StallTimeoutMs = 300;
            answer = [opened = gate.Opened()](const std::string &keyword, const httplib::Request &,
                                              httplib::Response &response) {
                opened.wait_for(5s); // sends nothing meanwhile
                SendPage(response, ResultsPage(keyword, "8"));
            };
        }
        Open(settings);
        Run(u"bad\nnever"_qs);
        gate.Open();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        if (serving.joinable()) {
            tls->stop();
            serving.join();
        }
#endif
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(message), qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), (QStringList{u"bad|"_qs, u"|"_qs}));
        QVERIFY_IDLE(window.get());
    }

    // However a page arrives, it grows no larger than the limit: the load
    // is abandoned as soon as the page passes it, and the run ends with the
    // limit in words; the rows so far stay.
    void aPageLargerThanTheLimitIsAbandoned_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("message");
        const QString tooLarge = u"検索ページが大きすぎるため読み込みを中止しました"_qs;
        QTest::newRow("with its length") << u"length"_qs << qint64(1024 * 1024) << tooLarge + u"（上限 1 MB）"_qs;
        QTest::newRow("chunked") << u"chunked"_qs << qint64(1024 * 1024) << tooLarge + u"（上限 1 MB）"_qs;
        QTest::newRow("trickling without end")
            << u"trickle"_qs << qint64(1024 * 1024) << tooLarge + u"（上限 1 MB）"_qs;
        // A few kilobytes that inflate without end, at the program's own limit.
        QTest::newRow("compressed") << u"gzip"_qs << TWebBrowser::DefaultPageSizeLimit
                                    << tooLarge + u"（上限 8 MB）"_qs;
        // A limit that is no whole number of megabytes is said in bytes.
        QTest::newRow("odd limit") << u"chunked"_qs << qint64(100000) << tooLarge + u"（上限 100000 バイト）"_qs;
    }

    void aPageLargerThanTheLimitIsAbandoned()
    {
        QFETCH(QString, way);
        QFETCH(qint64, limit);
        QFETCH(QString, message);
        const QByteArray filler = Sjis(std::string(200, ' ') + "<p>検索結果の説明文がここに入ります。</p>\n");
        QByteArray piece;
        while (piece.size() < 8 * 1024)
            piece += filler;
        auto gzip = std::make_shared<TGzipStream>(filler);
        std::function<QByteArray()> body = [piece] { return piece; };
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=Shift_JIS";
        auto framing = TRawPageServer::TFraming::Chunked;
        if (way == u"length") {
            head += "\r\nContent-Length: 67108864";
            framing = TRawPageServer::TFraming::Length;
        } else if (way == u"gzip") {
            head += "\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked";
            body = [gzip] { return gzip->Next(); };
        } else {
            head += "\r\nTransfer-Encoding: chunked";
        }
        TRawPageServer pages(head, framing, body, way == u"trickle" ? 1 : 0);
        auto settings = TestSettings(dialogs, Endpoint(pages.Port()));
        settings.PageSizeLimit = limit;
        Open(settings);
        Run(u"big\nnever"_qs);
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(message), qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), (QStringList{u"big|"_qs, u"|"_qs}));
        QVERIFY_IDLE(window.get());
        // Abandoned at once, not after the whole page arrived: what was sent
        // is the limit and what the connection's buffers hold, a small part
        // of the 64 MB page with its length, of the 4 GB the compressed one
        // inflates to before it ends, and of the endless ones.
        constexpr qint64 Buffers = 32 * 1024 * 1024;
        QVERIFY2(pages.Sent() < limit + Buffers, qPrintable(QString::number(pages.Sent())));
        if (way == u"gzip")
            QVERIFY2(gzip->Inflated() < 256 * 1024 * 1024, qPrintable(QString::number(gzip->Inflated())));
    }

    // Compressed data that does not decompress is a failure in words too.
    void aBrokenCompressionIsAnError()
    {
        auto once = std::make_shared<bool>(false);
        TRawPageServer pages("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                             "Content-Length: 4096",
                             TRawPageServer::TFraming::Length, [once] {
                                 if (std::exchange(*once, true))
                                     return QByteArray();
                                 return QByteArray("\x1f\x8b\x08\x00garbage") + QByteArray(4096 - 12, 'x');
                             });
        Open(Endpoint(pages.Port()));
        Run(u"broken"_qs);
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(
                     u"検索ページを読み込めませんでした（受け取ったデータを読み取れません）"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QVERIFY_IDLE(window.get());
    }

    // Every failure the loader can report is put in words; a code may
    // follow the words, never stand alone.
    void everyNetworkFailureHasWords()
    {
        const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
        for (int i = 0; i < errors.keyCount(); ++i) {
            const auto error = static_cast<QNetworkReply::NetworkError>(errors.value(i));
            if (error == QNetworkReply::NoError)
                continue;
            const QString words = DescribeNetworkError(error);
            QVERIFY2(!words.isEmpty() && !words.front().isDigit() && !words.contains(u"コード"_qs), errors.key(i));
            for (const QChar c : words)
                QVERIFY2(c.unicode() > 0x7F || !c.isLetter() || words.contains(u"TLS"_qs) || words.contains(u"URL"_qs),
                         errors.key(i)); // Japanese words, not Qt's English
        }
        QCOMPARE(DescribeNetworkError(static_cast<QNetworkReply::NetworkError>(1234)),
                 u"通信エラーが起きました (コード 1234)"_qs);
    }

    // A page that nests its count line far below the nesting limit: read
    // as a browser reads it, count and all.
    void aDeeplyNestedPageKeepsItsCount_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<std::string>("open");
        QTest::addColumn<std::string>("close");
        QTest::newRow("a million nested inline elements") << 1000000 << std::string("<span>") << std::string();
        QTest::newRow("20,000 repeated formatting elements") << 20000 << std::string("<b><i><u><s>") << std::string();
        QTest::newRow("100,000 divs") << 100000 << std::string("<div>") << std::string("</div>");
    }

    void aDeeplyNestedPageKeepsItsCount()
    {
        QFETCH(int, times);
        QFETCH(std::string, open);
        QFETCH(std::string, close);
        const std::string page = DeepPage(times, open, close);
        answer = [&page](const std::string &, const httplib::Request &, httplib::Response &response) {
            SendPage(response, page);
        };
        Run(u"deep"_qs);
        QVERIFY2(dialogs->standardBoxes.isEmpty(), qPrintable(dialogs->standardBoxes.join(u'/')));
        QCOMPARE(Rows(), QStringList{u"deep|12345"_qs});
    }

    // With the local endpoint, the program makes sure it counts against its
    // own service: another program on the port gets a clear message, and
    // none of its pages is read.
    void somethingElseOnTheServicePortIsRefused_data()
    {
        QTest::addColumn<QByteArray>("identity"); // empty: none at all
        QTest::addColumn<QString>("message");
        QTest::newRow("another program") << QByteArray()
                                         << u" では HitTally の検索サービスではないプログラムが応答しています"_qs;
        QTest::newRow("another user's service") << QByteArray("hittally-results-service ") + AnotherUser()
                                                << u" では別のユーザーの検索サービスが応答しています"_qs;
        QTest::newRow("a service that refuses the key")
            << QByteArray("403") << u" の検索サービスは別のユーザーのものか、このユーザーの鍵を受け付けませんでした"_qs;
    }

    void somethingElseOnTheServicePortIsRefused()
    {
        QFETCH(QByteArray, identity);
        QFETCH(QString, message);
        httplib::Server other;
        std::atomic<int> searches{0};
        other.Get("/hws/search", [&searches](const httplib::Request &, httplib::Response &response) {
            ++searches;
            SendPage(response, ResultsPage("x", "999"));
        });
        if (!identity.isEmpty())
            other.Get(TResultsService::IdentityPath, [identity](const httplib::Request &, httplib::Response &response) {
                if (identity == "403")
                    response.status = 403;
                else
                    response.set_content(identity.toStdString() + "\n", "text/plain");
            });
        const int otherPort = other.bind_to_any_port("127.0.0.1");
        std::thread serving([&other] { other.listen_after_bind(); });
        auto settings = TestSettings(dialogs, Endpoint(otherPort));
        settings.StartLocalService = true;
        Open(settings);
        Run(u"x"_qs);
        other.stop();
        serving.join();
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(QStringLiteral("127.0.0.1:%1").arg(otherPort) + message),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(searches.load(), 0);
        QVERIFY_IDLE(window.get());
    }

    // The owner's key goes to the local service and nowhere else: a page
    // that redirects to another place ends the run before anything is
    // sent there.
    void theKeyDoesNotFollowARedirect()
    {
        LoadOrMakeOwnerKey();
        std::atomic<int> reached{0};
        httplib::Server elsewhere;
        elsewhere.Get("/hws/search", [&reached](const httplib::Request &request, httplib::Response &response) {
            reached += request.has_header(OwnerKeyHeader) ? 100 : 1;
            SendPage(response, ResultsPage("x", "666"));
        });
        const int elsewherePort = elsewhere.bind_to_any_port("127.0.0.1");
        std::thread serving([&elsewhere] { elsewhere.listen_after_bind(); });
        answer = [elsewherePort](const std::string &, const httplib::Request &, httplib::Response &response) {
            response.set_redirect("http://127.0.0.1:" + std::to_string(elsewherePort) + "/hws/search?q=x");
        };
        auto settings = TestSettings(dialogs, Endpoint(port));
        settings.StartLocalService = true;
        Open(settings);
        Run(u"x"_qs);
        elsewhere.stop();
        serving.join();
        QCOMPARE(reached.load(), 0);
        QCOMPARE(Seen().size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(Seen()[0].headers.find(OwnerKeyHeader)->second),
                 QString::fromStdString(ReadOwnerKey()));
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].contains(u"検索サービスが別の場所へ転送しようとしました"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), QStringList{u"x|"_qs});
        QVERIFY_IDLE(window.get());
    }

    // The notice that the counts come from the installed manuals alone:
    // said once on a service that counts in nothing else; never once the
    // service has been seen to count in anything else, nor against an
    // endpoint that is not the local service; the run and its requests as
    // they are either way.
    void theInstalledManualsAreSaidOnce()
    {
        bool onlyManuals = false;
        TPageContext pages(TCorpusSearch{[](const std::string &keyword, long long) {
                                             TSearchResult result;
                                             result.count = static_cast<long long>(keyword.size());
                                             return result;
                                         },
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {}});
        TResultsService service(LoadOrMakeOwnerKey());
        ServePages(service, pages);
        bool noSources = false;
        service.HandleForOwner(
            "GET", "/hittally/sources",
            [&onlyManuals, &noSources](const httplib::Request &, httplib::Response &response) {
                response.set_content(
                    noSources     ? R"({"sources":[],"installed_documentation_only":true})"
                    : onlyManuals ? R"({"sources":[{"path":"/usr/share/man/ja"}],"installed_documentation_only":true})"
                                  : R"({"sources":[{"path":"/home/u/notes"}],"installed_documentation_only":false})",
                    "application/json");
            });
        const int servicePort = service.Start();
        const auto local = [servicePort](const std::shared_ptr<TRecordedDialogs> &recorded) {
            auto settings = TestSettings(recorded, Endpoint(servicePort));
            settings.StartLocalService = true;
            return settings;
        };
        const THitTallySettings settings = local(dialogs);
        Open(settings);
        Run(u"ab\nabc"_qs);
        QCOMPARE(Rows(), (QStringList{u"ab|2"_qs, u"abc|3"_qs}));
        QCOMPARE(dialogs->fetchingSuggested, 0);
        // Seen counting in another source: never said after, whatever the
        // service counts in later.
        onlyManuals = true;
        Open(settings);
        Run(u"ab"_qs);
        QCOMPARE(dialogs->fetchingSuggested, 0);

        // Not said before: said once, after the run's rows are in.
        auto fresh = std::make_shared<TRecordedDialogs>();
        Open(local(fresh));
        Run(u"ab\nabc"_qs);
        QCOMPARE(Rows(), (QStringList{u"ab|2"_qs, u"abc|3"_qs}));
        QCOMPARE(fresh->fetchingSuggested, 1);
        QCOMPARE(fresh->countedIn, TCountedIn::InstalledDocumentation);
        Run(u"ab"_qs);
        QCOMPARE(fresh->fetchingSuggested, 1);

        // A service with no source at all (a system that installs no
        // documentation): said once too, in its own words.
        noSources = true;
        auto bare = std::make_shared<TRecordedDialogs>();
        Open(local(bare));
        Run(u"ab"_qs);
        QCOMPARE(bare->fetchingSuggested, 1);
        QCOMPARE(bare->countedIn, TCountedIn::Nothing);
        Run(u"ab"_qs);
        QCOMPARE(bare->fetchingSuggested, 1);
        noSources = false;

        // Another endpoint than the local service: never looked at (nor
        // sent the key, so this service tells it nothing).
        auto elsewhere = std::make_shared<TRecordedDialogs>();
        Open(TestSettings(elsewhere, Endpoint(servicePort)));
        Run(u"ab"_qs);
        QCOMPARE(Rows(), QStringList{u"ab|"_qs});
        QCOMPARE(elsewhere->fetchingSuggested, 0);
        service.Stop();
    }

    // Nothing answers at the local endpoint: the program starts the
    // installed service, which indexes the default corpus on its first
    // start, and counts against it; the service goes once idle.
    void theServiceIsStartedWhenNobodyAnswers()
    {
#ifdef _WIN32
        QSKIP("a service started with no corpus counts in a Debian system's installed manuals, which Windows has none "
              "of");
#endif
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int freePort = probe.serverPort();
        probe.close();
        auto settings = TestSettings(dialogs, Endpoint(freePort));
        settings.StartLocalService = true;
        settings.LocalServiceProgram = QStringLiteral(HITTALLY_RESULTS_SERVICE);
        settings.LocalServiceIdleSeconds = 2;
        Open(settings);
        Run(u"ファイル"_qs);
        QVERIFY2(dialogs->standardBoxes.isEmpty(), qPrintable(dialogs->standardBoxes.join(u'/')));
        QCOMPARE(Rows().size(), 1);
        QVERIFY2(Rows()[0].section(u'|', 1).toLongLong() > 0, qPrintable(Rows()[0]));
        // It counts in the installed manuals alone, which is said once,
        // after the run, and never again: not at the next run, nor in the
        // next window.
        QCOMPARE(dialogs->fetchingSuggested, 1);
        Run(u"ファイル"_qs);
        Open(settings);
        Run(u"ファイル"_qs);
        QCOMPARE(dialogs->fetchingSuggested, 1);
        // Two seconds without a request, and it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(freePort));
                return !socket.waitForConnected(200);
            }(),
            15000);
    }

    // A server that never ends its header, or answers "wait" for ever:
    // the load ends in words soon, not when the memory runs out.
    void anAnswerWithoutEndEndsTheLoad_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("again");
        QTest::newRow("header lines") << QByteArray("HTTP/1.1 200 OK\r\n")
                                      << "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
        QTest::newRow("interim answers") << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
    }

    void anAnswerWithoutEndEndsTheLoad()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, again);
        QTcpServer endless;
        QVERIFY(endless.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> client;
        qint64 sent = 0;
        const auto feed = [&] {
            while (client && client->state() == QAbstractSocket::ConnectedState && client->bytesToWrite() < 65536 &&
                   sent < 256 * 1024 * 1024)
                sent += client->write(again);
        };
        connect(&endless, &QTcpServer::newConnection, this, [&] {
            client = endless.nextPendingConnection();
            connect(client, &QTcpSocket::bytesWritten, this, feed);
            client->write(start);
            feed();
        });
        Open(Endpoint(endless.serverPort()));
        Run(u"x\nnever"_qs);
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(u"検索ページを読み込めませんでした（"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), (QStringList{u"x|"_qs, u"|"_qs}));
        QVERIFY2(sent < 16 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    void aSlowPageThatKeepsSendingIsNotCutOff()
    {
        // A bare server on the window's own thread (the run keeps pumping
        // events): the page goes out uncompressed in ten pieces 100 ms
        // apart, a second in all but never 300 ms silent.
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost));
        const QByteArray page = QByteArray::fromStdString(cp932::FromUtf8(ResultsPage("slow", "4,321")));
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=Shift_JIS\r\nContent-Length: " +
                                QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n";
        QTimer pace;
        QPointer<QTcpSocket> client;
        qsizetype sent = 0;
        connect(&slow, &QTcpServer::newConnection, this, [&] {
            client = slow.nextPendingConnection();
            client->write(head);
            pace.start(100);
        });
        connect(&pace, &QTimer::timeout, this, [&] {
            if (!client)
                return;
            const qsizetype piece = page.size() / 10 + 1;
            client->write(page.mid(sent, piece));
            sent += piece;
            if (sent >= page.size()) {
                pace.stop();
                client->disconnectFromHost();
            }
        });
        auto settings = TestSettings(dialogs, Endpoint(slow.serverPort()));
        settings.StallTimeoutMs = 300;
        Open(settings);
        Run(u"slow"_qs);
        QVERIFY2(dialogs->standardBoxes.isEmpty(), qPrintable(dialogs->standardBoxes.join(u'/')));
        QCOMPARE(Rows(), QStringList{u"slow|4321"_qs});
    }

    void pagesInEitherEncodingGiveTheSameCount()
    {
        answer = [](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            std::string page = ResultsPage(keyword, "2,468");
            if (keyword == "utf8") {
                // Same page, declared and sent as UTF-8, header and all.
                page.replace(page.find("Shift_JIS"), 9, "UTF-8");
                response.set_content(page, "text/html; charset=UTF-8");
            } else {
                SendPage(response, page);
            }
        };
        Run(u"utf8\nsjis"_qs);
        QCOMPARE(Rows(), (QStringList{u"utf8|2468"_qs, u"sjis|2468"_qs}));
    }

    void aLineOfSpacesIsAKeyword()
    {
        ServeCounts({{"   ", "3"}});
        Run(u"   \n"_qs);
        QCOMPARE(Rows(), QStringList{u"   |3"_qs});
        QCOMPARE(Seen().size(), std::size_t(1));
        QVERIFY(QString::fromStdString(Seen()[0].rawQuery).contains(u"q=%20%20%20&"_qs));
    }

    void aVeryLargePageIsRead()
    {
        answer = [](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            std::string page = ResultsPage(keyword, "1,000,000");
            // Two megabytes of results before the count.
            std::string filler;
            while (filler.size() < 2 * 1024 * 1024)
                filler += "<div class=\"r\"><a href=\"/r\">見出し</a> <b>強調</b> 説明文です。</div>\n";
            page.insert(page.find("<p class=\"stats\">"), filler);
            SendPage(response, page);
        };
        Run(u"big"_qs);
        QVERIFY(dialogs->standardBoxes.isEmpty());
        QCOMPARE(Rows(), QStringList{u"big|1000000"_qs});
    }

    // What a user sees after a run and two presses on 検索件数: the rows in
    // ascending order of count and the up arrow in that header cell.
    void theWindowAfterARunAndASort()
    {
        ServeCounts({{"東京", "12,345,678"}, {"大阪", "9,876,543"}, {"名古屋", "3,210,987"}, {"札幌", "987,654"}});
        Get<QCheckBox>("CBZero")->setChecked(true);
        Run(u"東京\n大阪\n名古屋\n札幌"_qs);
        PressHeader(Grid(), 1);
        PressHeader(Grid(), 1);
        QCOMPARE(Rows(),
                 (QStringList{u"札幌|00987654"_qs, u"名古屋|03210987"_qs, u"大阪|09876543"_qs, u"東京|12345678"_qs}));
        const QImage picture = window->grab().toImage();
        const QRect header = Grid()->CellRect(1, 0).translated(Grid()->mapTo(window.get(), QPoint(0, 0)));
        const QPoint arrow = glyphs::Find(picture, glyphs::Up, header);
        QVERIFY(!arrow.isNull());
        QVERIFY(glyphs::Find(picture, glyphs::Down, header).isNull());
        // Every row's text is painted: its cell holds more than the background.
        const QRgb base = Grid()->palette().color(QPalette::Base).rgb();
        for (int row = 1; row <= 4; ++row) {
            const QRect cell = Grid()->CellRect(0, row).translated(Grid()->mapTo(window.get(), QPoint(0, 0)));
            int ink = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    ink += picture.pixel(x, y) != base;
            QVERIFY2(ink > 20, qPrintable(QStringLiteral("row %1").arg(row)));
        }
        // For a person to look at, when asked for.
        if (const QString folder = qEnvironmentVariable("HITTALLY_SCREENSHOTS"); !folder.isEmpty())
            picture.save(QDir(folder).filePath(u"searchrun.png"_qs));

        // A new run fills the rows in list order; the last sort's arrow stays.
        Run(u"東京\n大阪"_qs);
        QCOMPARE(Rows(), (QStringList{u"東京|12345678"_qs, u"大阪|09876543"_qs}));
        QVERIFY(Grid()->SortShown());
        QCOMPARE(Grid()->SortCol(), 1);
        QVERIFY(Grid()->Ascending());
    }
};

int main(int argc, char *argv[])
{
    THitTallyApplication app(argc, argv);
    TestSearchRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_searchrun.moc"
