// The local results service over HTTP, as any client meets it.
#include "text/CodePage932.h"
#include "tools/ResultsService.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

std::string Sjis(const std::string &utf8)
{
    return cp932::FromUtf8(utf8);
}

} // namespace

class TestResultsService : public QObject {
    Q_OBJECT

    // What the service's search finds, for the whole test.
    static TSearchResult Found(const std::string &keyword)
    {
        TSearchResult result;
        if (keyword == "ディレクトリ")
            result = {2, {{"ls.1", "<em>ディレクトリ</em>の内容"}, {"cp.1", "<em>ディレクトリ</em>をコピー"}}};
        else if (keyword == "ファイル 移動" || keyword == "ls")
            result = {1, {{"mv.1", "ファイルを移動"}}};
        return result;
    }
    TResultsService service{Found};
    int port = 0;

    httplib::Result Get(const std::string &keyword, const std::string &acceptEncoding = "identity")
    {
        httplib::Client client("127.0.0.1", port);
        const httplib::Params query{{"q", keyword}};
        return client.Get("/hws/search", query, {{"Accept-Encoding", acceptEncoding}});
    }

private slots:
    void initTestCase()
    {
        port = service.Start();
        QVERIFY(port > 0);
    }

    void pagesReportTheCount_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("page");
        QTest::newRow("two of three") << u"ディレクトリ"_qs
                                      << QString::fromStdString(TResultsService::ResultsPage(
                                             "ディレクトリ", "2", Found("ディレクトリ").first));
        QTest::newRow("every term") << u"ファイル 移動"_qs
                                    << QString::fromStdString(
                                           TResultsService::ResultsPage("ファイル 移動", "1", Found("ls").first));
        QTest::newRow("none") << u"存在しない"_qs << QString::fromStdString(TResultsService::NoHitsPage("存在しない"));
    }

    void pagesReportTheCount()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, page);
        const auto result = Get(keyword.toStdString());
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html; charset=Shift_JIS"));
        QCOMPARE(result->body, Sjis(page.toStdString()));
    }

    // What the keyword brings into the page is text, never markup.
    void theKeywordIsEscaped()
    {
        const std::string page = TResultsService::ResultsPage("<b>&\"x\"", "1,234", {{"a<b>", "snippet"}});
        QVERIFY(page.find("&lt;b&gt;&amp;&quot;x&quot;") != std::string::npos);
        QVERIFY(page.find("a&lt;b&gt;") != std::string::npos);
        QVERIFY(page.find("<b>&\"x\"") == std::string::npos);
        QVERIFY(TResultsService::NoHitsPage("<i>").find("<b>&lt;i&gt;</b>") != std::string::npos);
    }

    void separators_data()
    {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0LL << u"0"_qs;
        QTest::newRow("999") << 999LL << u"999"_qs;
        QTest::newRow("1000") << 1000LL << u"1,000"_qs;
        QTest::newRow("1234567") << 1234567LL << u"1,234,567"_qs;
        QTest::newRow("-1234") << -1234LL << u"-1,234"_qs;
        QTest::newRow("-123") << -123LL << u"-123"_qs;
    }

    void separators()
    {
        QFETCH(qlonglong, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(TResultsService::WithSeparators(value)), text);
    }

    // The service compresses pages itself, with gzip and only when asked
    // to; the page that arrives is the same either way.
    void compressesWithGzipOnly_data()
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

    void compressesWithGzipOnly()
    {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, gzip);
        const auto result = Get("ls", acceptEncoding.toStdString());
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->get_header_value("Content-Encoding"), gzip ? std::string("gzip") : std::string());
        QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html; charset=Shift_JIS"));
        QCOMPARE(result->body, Sjis(TResultsService::ResultsPage("ls", "1", Found("ls").first)));
    }

    // The program as a benchmark or a user starts it: port 0 takes a free
    // port and the first line says which; a bad option is refused.
    void theProgramReportsItsAddress()
    {
        QTemporaryDir scratch;
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--corpus"),
                       QStringLiteral("/nonexistent"), QStringLiteral("--db"), scratch.path()});
        QVERIFY(program.waitForStarted());
        QVERIFY(program.waitForReadyRead(30000));
        const QUrl address(QString::fromLatin1(program.readLine().trimmed()));
        QCOMPARE(address.host(), u"127.0.0.1"_qs);
        QVERIFY(address.port() > 0);
        httplib::Client client("127.0.0.1", address.port());
        const auto result = client.Get("/hws/search?q=x");
        program.kill();
        program.waitForFinished();
        QVERIFY(result);
        QCOMPARE(result->status, 200);
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown") << QStringList{u"--frobnicate"_qs};
        QTest::newRow("port without a number") << QStringList{u"--port"_qs};
        QTest::newRow("port not a number") << QStringList{u"--port"_qs, u"80x"_qs};
        QTest::newRow("port out of range") << QStringList{u"--port"_qs, u"70000"_qs};
        QTest::newRow("negative delay") << QStringList{u"--delay-ms"_qs, u"-5"_qs};
    }

    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.startsWith("hittally-results-service: bad option ") && error.count('\n') == 1,
                 error.constData());
    }

    void helpAndVersion()
    {
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), {u"--version"_qs});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("hittally-results-service " HITTALLY_VERSION "\n"));
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), {u"--help"_qs});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        QVERIFY(help.startsWith("usage: hittally-results-service "));
        for (const char *option : {"--corpus", "--db", "--index-only", "--port", "--delay-ms"})
            QVERIFY2(help.contains(option), option);
    }
};

QTEST_GUILESS_MAIN(TestResultsService)
#include "test_resultsservice.moc"
