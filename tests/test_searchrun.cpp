// The search run driven through the real window against an in-process
// results service whose pages and faults each test chooses.
#include "TestSupport.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"
#include "platform/AppServices.h"
#include "platform/CodePage932.h"
#include "platform/Memo.h"
#include "platform/QtText.h"
#include "tools/ResultsService.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct SeenRequest {
    std::string keyword; // the q parameter, UTF-8
    std::string rawQuery;
    httplib::Headers headers;
};

std::string RawQuery(const httplib::Request &request)
{
    const auto q = request.target.find('?');
    return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

// A throwaway self-signed certificate for 127.0.0.1, made for one test:
// the loader must refuse it.
struct SelfSigned {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    SelfSigned()
    {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

void SendPage(httplib::Response &response, const std::string &utf8Page)
{
    response.set_content(cp932::FromUtf8(utf8Page), "text/html; charset=Shift_JIS");
}

} // namespace

class TestSearchRun : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordedDialogs> dialogs;
    std::unique_ptr<TFHitTally> window;
    std::unique_ptr<ResultsService> server;
    int port = 0;

    std::mutex mutex;
    std::vector<SeenRequest> seen;
    // Each test says what the service answers for a keyword (UTF-8).
    std::function<void(const std::string &keyword, const httplib::Request &, httplib::Response &)> answer;

    std::vector<SeenRequest> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    // Pages that report the given counts, and a page without hits otherwise.
    void ServeCounts(const std::map<std::string, std::string> &counts)
    {
        answer = [counts](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            const auto it = counts.find(keyword);
            SendPage(response, it == counts.end() ? ResultsService::NoHitsPage(keyword)
                                                  : ResultsService::ResultsPage(keyword, it->second));
        };
    }

    void OpenWindow(const std::string &endpoint) { window = ShowWindow(TestSettings(dialogs, endpoint)); }

    template <typename T> T *Get(const char *name) { return Control<T>(window.get(), name); }
    TStrSortGrid *Grid() { return Get<TStrSortGrid>("SSG"); }

    void Run(const QString &keywords)
    {
        Get<QPlainTextEdit>("MemoChk")->setPlainText(keywords);
        QTest::mouseClick(Get<QPushButton>("BRun"), Qt::LeftButton);
    }

    QStringList Rows()
    {
        QStringList rows;
        for (int r = 1; r < Grid()->RowCount(); ++r)
            rows << ToQString(Grid()->Cells(0, r)) + QLatin1Char('|') + ToQString(Grid()->Cells(1, r));
        return rows;
    }

private slots:
    void init()
    {
        dialogs = std::make_shared<RecordedDialogs>();
        seen.clear();
        ServeCounts({});
        server = std::make_unique<ResultsService>([this](const httplib::Request &request, httplib::Response &response) {
            const std::string keyword = request.get_param_value("q");
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back({keyword, RawQuery(request), request.headers});
            }
            answer(keyword, request, response);
        });
        port = server->Start();
        QVERIFY(port > 0);
        OpenWindow("http://127.0.0.1:" + std::to_string(port));
    }

    void cleanup()
    {
        window.reset();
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
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));

        // Empty lines are not looked up; keywords arrive exactly as typed.
        const std::vector<SeenRequest> requests = Seen();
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

        // The page-source box holds the last page as the loader wrote it out.
        QVERIFY(Get<TMemo>("Memo1")->Text().contains(u"に一致する<B>日本語</B>のページ"_qs));
    }

    // The service compresses pages itself, with gzip and only when asked
    // to; the page that arrives is the same either way.
    void serviceCompressesWithGzipOnly_data()
    {
        QTest::addColumn<QByteArray>("acceptEncoding");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("identity") << QByteArray("identity") << false;
        QTest::newRow("gzip") << QByteArray("gzip") << true;
        QTest::newRow("upper case") << QByteArray("GZIP") << true;
        QTest::newRow("the loader's list") << QByteArray("zstd, br, gzip, deflate") << true;
        QTest::newRow("brotli only") << QByteArray("br") << false;
        QTest::newRow("gzip refused") << QByteArray("br, gzip;q=0") << false;
        QTest::newRow("gzip weighted") << QByteArray("gzip;q=0.5, br") << true;
    }

    void serviceCompressesWithGzipOnly()
    {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, gzip);
        ServeCounts({{"x", "1,234"}});
        httplib::Client client("127.0.0.1", port);
        const auto result = client.Get("/hws/search?q=x", {{"Accept-Encoding", acceptEncoding.toStdString()}});
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->get_header_value("Content-Encoding"), gzip ? std::string("gzip") : std::string());
        QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html; charset=Shift_JIS"));
        QCOMPARE(result->body, cp932::FromUtf8(ResultsService::ResultsPage("x", "1,234")));
    }

    void countsComeFromTheServicesDocuments()
    {
        ResultsService service(Corpus({{"ls.1", "ls - ディレクトリの内容をリスト表示する"},
                                       {"cp.1", "cp - ファイルやディレクトリをコピーする"},
                                       {"mv.1", "mv - ファイルを移動する"}}));
        const int servicePort = service.Start();
        QVERIFY(servicePort > 0);
        window = ShowWindow(TestSettings(dialogs, "http://127.0.0.1:" + std::to_string(servicePort)));
        Run(u"ディレクトリ\nファイル 移動\n存在しない"_qs);
        QCOMPARE(Rows(), (QStringList{u"ディレクトリ|2"_qs, u"ファイル 移動|1"_qs, u"存在しない|"_qs}));
        QVERIFY(Get<TMemo>("Memo1")->Text().contains(u"に一致する情報は見つかりませんでした"_qs));
    }

    void zeroFilledCounts()
    {
        ServeCounts({{"a", "987"}, {"b", "1,234"}, {"c", ""}, {"d", "3,000,000,000"}});
        Get<QCheckBox>("CBZero")->setChecked(true);
        Run(u"a\nb\nc\nd\nnothing"_qs);
        QCOMPARE(Rows(), (QStringList{u"a|00000987"_qs, u"b|00001234"_qs, u"c|00000000"_qs, u"d|3000000000"_qs,
                                      u"nothing|00000000"_qs}));
    }

    void withoutZeroFillAnEmptyCountStaysEmpty()
    {
        ServeCounts({});
        Run(u"nothing"_qs);
        QCOMPARE(Rows(), QStringList{u"nothing|"_qs});
    }

    void anEmptyListIsAnError()
    {
        Run(u"a"_qs);
        Get<QLabel>("LCnt")->setText(u"stale"_qs);
        Run(QString());
        QCOMPARE(dialogs->errorBoxes, QStringList{u"エラー|項目がひとつもありません"_qs});
        QCOMPARE(Get<QLabel>("LCnt")->text(), QString());
        QCOMPARE(Rows(), QStringList{u"a|"_qs});
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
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
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        answer = [released](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            if (keyword == "first")
                released.wait();
            SendPage(response, ResultsService::ResultsPage(keyword, keyword == "first" ? "5" : "7"));
        };
        Grid()->SetRowCount(3);
        bool brunEnabled = true, bfileEnabled = true, memoEnabled = true, cbzeroEnabled = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QString now;
        QTimer::singleShot(0, this, [&] {
            brunEnabled = Get<QPushButton>("BRun")->isEnabled();
            bfileEnabled = Get<QPushButton>("BFile")->isEnabled();
            memoEnabled = Get<QPlainTextEdit>("MemoChk")->isEnabled();
            cbzeroEnabled = Get<QCheckBox>("CBZero")->isEnabled();
            cursor = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            now = Get<QLabel>("LNow")->text();
            // Toggled during the first lookup: applies from the next keyword on.
            Get<QCheckBox>("CBZero")->setChecked(true);
            // A header press must not re-order rows that are being filled.
            QWidget *header = Grid()->horizontalHeader()->viewport();
            QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(Grid(), Grid()->CellRect(0, 0).center()));
            release.set_value();
        });
        Run(u"first\nsecond\n"_qs);
        QVERIFY(!brunEnabled && !bfileEnabled && !memoEnabled);
        QVERIFY(cbzeroEnabled);
        QCOMPARE(cursor, Qt::WaitCursor);
        QCOMPARE(now, u"1件目"_qs);
        QCOMPARE(Rows(), (QStringList{u"first|5"_qs, u"second|00000007"_qs}));
        QVERIFY(!Grid()->SortShown());
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
    }

    void closingTheWindowStopsTheRun()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        answer = [released](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            released.wait();
            SendPage(response, ResultsService::ResultsPage(keyword, "1"));
        };
        QApplication::setActiveWindow(window.get());
        QTimer::singleShot(0, this, [&] {
            QTest::keyClick(Grid(), Qt::Key_Escape);
            release.set_value();
        });
        Run(u"a\nb\nc"_qs);
        QVERIFY(!window->isVisible());
        QVERIFY(Seen().size() <= 1);
        QVERIFY(dialogs->standardBoxes.isEmpty());
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
    }

    void escapeWhileAPageLoadsEndsTheProgramCleanly()
    {
        window.reset(); // the program's own window is to be the only one
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        answer = [released](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            released.wait_for(std::chrono::seconds(10));
            SendPage(response, ResultsService::ResultsPage(keyword, "1"));
        };
        QTimer::singleShot(0, this, [&] {
            QWidget *program = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TFHitTally *>(w) && w->isVisible())
                    program = w;
            QVERIFY(program);
            // Escape arrives while the first page is still loading.
            QTimer::singleShot(200, this, [program] { QTest::keyClick(program, Qt::Key_Escape); });
            Control<QPlainTextEdit>(program, "MemoChk")->setPlainText(u"a\nb\nc"_qs);
            QTest::mouseClick(Control<QPushButton>(program, "BRun"), Qt::LeftButton);
        });
        const int exitCode = RunHitTally(TestSettings(dialogs, "http://127.0.0.1:" + std::to_string(port)));
        release.set_value();
        QCOMPARE(exitCode, 0);
        QCOMPARE(Seen().size(), std::size_t(1));
        QVERIFY(dialogs->standardBoxes.isEmpty());
        window = ShowWindow(TestSettings(dialogs)); // for cleanup()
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
            SendPage(response, ResultsService::ResultsPage(keyword, cookie ? "42" : "0"));
        };
        Run(u"x"_qs);
        QCOMPARE(Rows(), QStringList{u"x|42"_qs});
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
                SendPage(response, ResultsService::ResultsPage(keyword, "12"));
            } else if (fault == 1) {
                response.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
            } else {
                response.status = fault;
                if (fault == 429)
                    response.set_header("Location", "/blocked");
                SendPage(response, ResultsService::ResultsPage(keyword, "99"));
            }
        };
        Get<QCheckBox>("CBZero")->setChecked(true);
        Run(u"good\nbad\nnever"_qs);
        QCOMPARE(dialogs->standardBoxes, QStringList{message});
        QCOMPARE(Rows(), (QStringList{u"good|00000012"_qs, u"bad|"_qs, u"|"_qs}));
        QCOMPARE(Seen().size(), std::size_t(2));
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
    }

    void aStalledPageIsAnError()
    {
        auto settings = TestSettings(dialogs, "http://127.0.0.1:" + std::to_string(port));
        settings.StallTimeoutMs = 300;
        window = ShowWindow(settings);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        answer = [released](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            if (keyword == "stall")
                released.wait_for(std::chrono::seconds(5)); // sends nothing meanwhile
            SendPage(response, ResultsService::ResultsPage(keyword, "8"));
        };
        Run(u"fine\nstall\nnever"_qs);
        release.set_value();
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(u"検索ページを読み込めませんでした（応答がありません）"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), (QStringList{u"fine|8"_qs, u"stall|"_qs, u"|"_qs}));
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
    }

    void aSlowPageThatKeepsSendingIsNotCutOff()
    {
        // A bare server on the window's own thread (the run keeps pumping
        // events): the page goes out uncompressed in ten pieces 100 ms
        // apart, a second in all but never 300 ms silent.
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost));
        const QByteArray page =
            QByteArray::fromStdString(cp932::FromUtf8(ResultsService::ResultsPage("slow", "4,321")));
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
        auto settings = TestSettings(dialogs, "http://127.0.0.1:" + std::to_string(slow.serverPort()));
        settings.StallTimeoutMs = 300;
        window = ShowWindow(settings);
        Run(u"slow"_qs);
        QVERIFY2(dialogs->standardBoxes.isEmpty(), qPrintable(dialogs->standardBoxes.join(u'/')));
        QCOMPARE(Rows(), QStringList{u"slow|4321"_qs});
    }

    void pagesInEitherEncodingGiveTheSameCount()
    {
        answer = [](const std::string &keyword, const httplib::Request &, httplib::Response &response) {
            std::string page = ResultsService::ResultsPage(keyword, "2,468");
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
            std::string page = ResultsService::ResultsPage(keyword, "1,000,000");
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

    void aRefusedConnectionIsAnError()
    {
        server->Stop();
        Run(u"a\nb"_qs);
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(dialogs->standardBoxes[0].startsWith(u"検索ページを読み込めませんでした（接続が拒否されました）"_qs),
                 qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), (QStringList{u"a|"_qs, u"|"_qs}));
        QVERIFY2(NotIdle(window.get()).isEmpty(), qPrintable(NotIdle(window.get())));
    }

    void anUntrustedCertificateIsAnError()
    {
        const SelfSigned identity;
        httplib::SSLServer tls(identity.cert, identity.key);
        tls.Get("/hws/search", [](const httplib::Request &, httplib::Response &response) {
            SendPage(response, ResultsService::ResultsPage("x", "1"));
        });
        const int tlsPort = tls.bind_to_any_port("127.0.0.1");
        QVERIFY(tlsPort > 0);
        std::thread serving([&tls] { tls.listen_after_bind(); });
        OpenWindow("https://127.0.0.1:" + std::to_string(tlsPort));
        Run(u"x"_qs);
        tls.stop();
        serving.join();
        QCOMPARE(dialogs->standardBoxes.size(), 1);
        QVERIFY2(
            dialogs->standardBoxes[0].startsWith(u"検索ページを読み込めませんでした（TLS の接続を確立できません）"_qs),
            qPrintable(dialogs->standardBoxes[0]));
        QCOMPARE(Rows(), QStringList{u"x|"_qs});
    }

    void screenshotAfterARunAndASort()
    {
        ServeCounts({{"東京", "12,345,678"}, {"大阪", "9,876,543"}, {"名古屋", "3,210,987"}, {"札幌", "987,654"}});
        Get<QCheckBox>("CBZero")->setChecked(true);
        Run(u"東京\n大阪\n名古屋\n札幌"_qs);
        QWidget *header = Grid()->horizontalHeader()->viewport();
        QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(Grid(), Grid()->CellRect(1, 0).center()));
        QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(Grid(), Grid()->CellRect(1, 0).center()));
        QCOMPARE(Rows().first(), u"札幌|00987654"_qs);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(u"searchrun.png"_qs);
        QVERIFY(window->grab().save(path));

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
    HitTallyApplication app(argc, argv);
    TestSearchRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_searchrun.moc"
