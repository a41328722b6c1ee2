// The local results service over HTTP, as any client meets it: its pages,
// and who gets them.
#include "FirstLine.h"
#include "owner/OwnerKey.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"
#include "system/CurrentUser.h"
#include "system/PortListener.h"
#include "text/CodePage932.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifndef _WIN32
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// A word of the one document the test's corpus shows in full.
constexpr const char *Secret = "株式会社ヒミツ商事";

// The literals in this file are UTF-8, while the results pages go out in Shift_JIS, so an expected
// text has to pass through here before it is looked for in a body. Document pages are searched for
// the UTF-8 literal as it stands.
std::string Sjis(const std::string &utf8)
{
    return cp932::FromUtf8(utf8);
}

// A file that cannot be opened reads as empty, just like an empty one; the caller has to check for
// that before comparing.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The search result the golden page shows: every part of the page in use,
// a count with separators, text that must be escaped and a character
// Shift_JIS does not have.
TSearchResult GoldenResult()
{
    // Fixed values, since the page made from them is compared byte for byte with a stored file: a
    // change here needs a new golden page. Other tests take this result and override single
    // fields.
    TSearchResult result;
    result.count = 1234567;
    result.start = 10;
    result.documents = 9876543;
    result.seconds = 0.0042;
    // The brackets in the first title and the quotes and ampersand in its second snippet call for
    // escaping. The first character of that snippet is the one Shift_JIS lacks, which the page
    // writes as a numeric reference.
    result.first = {
        {101,
         "東京の塔 <改訂版>",
         "/home/user/docs/tokyo.txt",
         {{"昔の", "東京", "タワーは赤い。"}, {"𠮷野家と \"東京\" & ", "東京", "の夜"}}},
        {102, "観光案内", "/home/user/docs/guide.jsonl#7", {{"", "東京", "タワーへの道"}}},
    };
    // The second path ends in a folder named with angle brackets, so both the name shown for the
    // source and the title with its whole path have to be escaped.
    result.sources = {{"/home/user/.local/share/hittally/corpora/jawiki/jawiki-20261201.xml.bz2", 1234000, 9000000,
                       2345000, 3500000000},
                      {"/home/user/docs/<memo>", 567, 876543, 678, 87654321}};
    // With this set the page speaks of occurrences; sourcesAndOccurrences turns it off to see the
    // link that asks for them instead.
    result.counted = true;
    result.occurrences = 2345678;
    result.characters = 3587654321;
    return result;
}

// The names the golden page gives its sources: a fetched corpus by its
// catalogue name, a folder by its own.
TSourceNotes GoldenNotes()
{
    // The note is found by the source's path, so the path is taken from GoldenResult itself and
    // cannot drift from it. The second source has no note and goes by the last part of its path.
    return TSourceNotes{{}, {{GoldenResult().sources[0].path, "日本語版ウィキペディア"}}};
}

} // namespace

// One service, started in initTestCase on a port of its own choosing, answers nearly all the tests
// over loopback HTTP. No index stands behind it: Found and Document give fixed answers, so a test
// knows exactly which text may turn up in a page. Tests that need a slow search, another origin or
// the real program start their own.
class TestResultsService : public QObject {
    Q_OBJECT

    // What the service's search finds, for the whole test.
    static TSearchResult Found(const std::string &keyword, long long start)
    {
        // The start asked for is handed back, as the page works out its range and links from it. A
        // keyword that matches none of the cases below keeps the default count and gets the page
        // for no hits.
        TSearchResult result;
        result.start = start;
        result.documents = 3;
        // Counted before the answer is made, so that aPageElsewhereReadsNothing can tell a request
        // that never arrived from one whose answer the browser withheld.
        if (keyword == "秘密")
            ++secretSearches;
        // The comma joins two assignments into one statement, so both belong to the branch
        // although it has no braces.
        if (keyword == "ディレクトリ")
            result.count = 2, result.first = {{1, "ls.1", "/m/ls.1", {{"", "ディレクトリ", "の内容"}}},
                                              {2, "cp.1", "/m/cp.1", {{"", "ディレクトリ", "をコピー"}}}};
        else if (keyword == "秘密" || keyword == "ls")
            result.count = 1, result.first = {{3, "memo.txt", "/secret/memo.txt", {{"", "社外秘", "：来期の"}}}};
        return result;
    }
    static std::optional<TDocumentView> Document(long long id, const std::string &)
    {
        // Document 3 is the one that exists; the requests for id 999 and for "3x" rely on the rest
        // being absent to get their 404.
        if (id != 3)
            return std::nullopt;
        TDocumentView view;
        view.id = 3;
        view.title = "memo.txt";
        view.source = "/secret/memo.txt";
        // The text after the match holds Secret, which the snippet in Found does not. Finding
        // Secret in a body therefore means that the document itself was given out, not merely a
        // search result.
        view.concordance = {{{"", "社外秘", "：来期の買収候補は株式会社ヒミツ商事である。"}}, 1};
        return view;
    }

    // Atomic because the service calls Found on its own threads while the test reads the number on
    // its thread; static because Found is.
    static inline std::atomic<int> secretSearches{0};
    std::string key;
    // Declared before the service, so it is destroyed after it: the pages the service hands out
    // are registered with a reference to this object.
    std::unique_ptr<TPageContext> pages;
    std::unique_ptr<TResultsService> service;
    // Zero until initTestCase has started the service; then the port it really listens on.
    int port = 0;

    httplib::Headers WithKey(httplib::Headers headers = {}) const
    {
        // The headers are a multimap, so this adds the key beside whatever the caller passed and
        // replaces nothing. The parameter is a copy, which leaves the caller's headers as they
        // were.
        headers.emplace(OwnerKeyHeader, key);
        return headers;
    }

    httplib::Result Get(const std::string &path, const httplib::Headers &headers)
    {
        // A new client for each request, so no connection or header carries over from one check to
        // the next. The result converts to false when no HTTP answer came at all, which is
        // different from a refusal with status 403.
        httplib::Client client("127.0.0.1", port);
        return client.Get(path.c_str(), headers);
    }

    httplib::Result Search(const std::string &keyword, const std::string &acceptEncoding = "identity")
    {
        httplib::Client client("127.0.0.1", port);
        // httplib percent-encodes the keyword's UTF-8 bytes. The encoding is named outright,
        // identity by default, since the client may otherwise ask for compression by itself.
        return client.Get("/hws/search", httplib::Params{{"q", keyword}},
                          WithKey({{"Accept-Encoding", acceptEncoding}}));
    }

    std::string NewToken()
    {
        httplib::Client client("127.0.0.1", port);
        // The token is the first line of the answer. A body without a line end is taken whole,
        // because substr up to npos is the entire string, and a failed or refused request gives an
        // empty token.
        const auto answer = client.Post(TResultsService::TokenPath, WithKey(), std::string(), "text/plain");
        return answer && answer->status == 200 ? answer->body.substr(0, answer->body.find('\n')) : std::string();
    }

    // The session cookie a browser gets for a one-time token.
    std::string CookieFor(const std::string &token)
    {
        // The token goes in the address without key or cookie, as a browser opening the link would
        // send it. The client does not follow redirects unless told to, so the 303 and its cookie
        // can be seen here; another status gives an empty string.
        const auto answer = Get("/?token=" + token, {});
        if (!answer || answer->status != 303)
            return {};
        // Set-Cookie reads "name=value; HttpOnly; ..." and a Cookie header takes just the part
        // before the first semicolon: the attributes are meant for the browser and are not sent
        // back.
        const std::string set = answer->get_header_value("Set-Cookie");
        return set.substr(0, set.find(';'));
    }

private slots:
    void initTestCase()
    {
        // The user's real key, not one made up for the test: theProgramReportsItsAddress sends the
        // same key to a separately started program, which loads it for itself.
        key = LoadOrMakeOwnerKey();
        // The members are given by position: the search, the document, and the rest left empty, as
        // these tests use no more than those two.
        pages = std::make_unique<TPageContext>(TCorpusSearch{Found, Document, {}, {}, {}, {}, {}, {}, {}, {}});
        service = std::make_unique<TResultsService>(key);
        // The pages are registered before Start, so no request can meet a service that has none.
        ServePages(*service, *pages);
        port = service->Start();
        QVERIFY(port > 0);
    }

    // Stops the service while the page context it uses is still there.
    void cleanupTestCase() { service.reset(); }

    // One contract for the results page: the renderer gives exactly the
    // golden page, and the program's count cut reads its count (see the
    // lookup tests, which read the same file).
    void theResultsPageIsTheGoldenOne()
    {
        // The path is set by the build. A missing file reads as empty, and the check below reports
        // that as such instead of as a difference in the page.
        const QByteArray golden = ReadFile(QStringLiteral(HITTALLY_GOLDEN_PAGE));
        QVERIFY(!golden.isEmpty());
        // The renderer gives UTF-8 and ShiftJisPage turns it into the bytes that are sent, so the
        // comparison covers both the markup and the encoding.
        const std::string page = ShiftJisPage(RenderResultsPage("東京", GoldenResult(), GoldenNotes()));
        QCOMPARE(QByteArray::fromStdString(page), golden);
    }

    // Each source's part, and how many times the keyword occurs when that
    // is asked for: the page says what it does not count, and how to ask.
    void sourcesAndOccurrences_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<long long>("occurrences");
        QTest::addColumn<QString>("says");
        // The link repeats the search with one parameter more: the keyword as its UTF-8 bytes in
        // percent form, the start of 10 kept, and the ampersands written as &amp; because they
        // stand in an attribute. The -1 means that the occurrences are unknown.
        QTest::newRow("not asked") << u"東京"_qs << false << -1LL
                                   << u"<a href=\"/hws/search?q=%E6%9D%B1%E4%BA%AC&amp;start=10&amp;occurrences=1\">"
                                      u"出現回数も数える</a>"_qs;
        // Two terms parted by a space: the page says that occurrences are counted for a single
        // term and gives no number, even though the count was asked for.
        QTest::newRow("several terms") << u"東京 京都"_qs << true << -1LL
                                       << u"出現回数は、語が一つのキーワードについて数えます。"_qs;
        QTest::newRow("an index that does not know")
            << u"東京"_qs << true << -1LL << u"この索引は出現回数を記録していません"_qs;
        // The rate follows from the golden result with 3,500,000 characters: 42 × 1,000,000 /
        // 3,500,000 = 12.0 for a million characters.
        QTest::newRow("counted") << u"東京"_qs << true << 42LL
                                 << u"出現 42 回、100 万字あたり 12.0 回（本文 3,500,000 字）</p>"_qs;
    }

    void sourcesAndOccurrences()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, counted);
        QFETCH(long long, occurrences);
        QFETCH(QString, says);
        TSearchResult result = GoldenResult();
        result.counted = counted;
        result.occurrences = occurrences;
        // Occurrences and characters are known together or not at all: a negative number of
        // occurrences makes the characters unknown too, and there is then no rate to show.
        result.characters = occurrences < 0 ? -1 : 3500000;
        // The second source loses both numbers in every case, while the first keeps its own, so
        // the row with two dashes can come from the second alone.
        result.sources[1].occurrences = result.sources[1].characters = -1;
        // No notes are passed here, so both sources go by their paths.
        const QString page = QString::fromStdString(RenderResultsPage(keyword.toStdString(), result));
        QVERIFY2(page.contains(says), qPrintable(page));
        // A source of unknown occurrences says so in its row; the count's
        // own line is as ever.
        QCOMPARE(page.contains(u"<td class=\"n\">—</td><td class=\"n\">—</td></tr>"_qs), counted);
        QVERIFY(page.contains(u"約 <b>1,234,567</b> 件中"_qs));
        QVERIFY(page.contains(u"<td title=\"/home/user/docs/&lt;memo&gt;\">&lt;memo&gt;</td>"_qs));
    }

    void pagesReportTheCount_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("page");
        // The expected page comes from the same renderer and the same Found the service uses. What
        // is tested is the way between them: decoding the keyword, choosing the page and encoding
        // it.
        QTest::newRow("two") << u"ディレクトリ"_qs
                             << QString::fromStdString(RenderResultsPage("ディレクトリ", Found("ディレクトリ", 0)));
        QTest::newRow("none") << u"存在しない"_qs << QString::fromStdString(NoHitsPage("存在しない"));
    }

    void pagesReportTheCount()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, page);
        const auto result = Search(keyword.toStdString());
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html; charset=Shift_JIS"));
        // The same page but for the time the search took.
        const std::string body = result->body;
        // The time differs from run to run, so the time in the answer is copied into the expected
        // page. One offset serves both, since the text before it should be equal; if it is not,
        // the comparison below fails anyway. The page without hits has no time and is compared as
        // it is.
        const std::size_t timeAt = body.find(" (<b>");
        std::string expected = Sjis(page.toStdString());
        if (timeAt != std::string::npos) {
            const std::size_t timeEnd = body.find("</b>", timeAt);
            // The end is looked for again in the expected text, because its time may have another
            // number of digits than the one in the answer.
            expected.replace(timeAt, expected.find("</b>", timeAt) - timeAt, body.substr(timeAt, timeEnd - timeAt));
        }
        QCOMPARE(body, expected);
    }

    // The time on the page is the time the search took.
    void theTimeIsMeasured()
    {
        // The context is made before the service that uses it and so is destroyed after it, as
        // with the members above.
        TPageContext slowPages(TCorpusSearch{[](const std::string &k, long long s) {
                                                 // The delay sits inside the search function, so a
                                                 // time taken before the search or around the
                                                 // rendering alone would come out below 0.3.
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                                 return Found(k, s);
                                             },
                                             Document,
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {}});
        TResultsService slow(key);
        ServePages(slow, slowPages);
        const int slowPort = slow.Start();
        httplib::Client client("127.0.0.1", slowPort);
        const auto answer = client.Get("/hws/search?q=ls", WithKey());
        QVERIFY(answer && answer->status == 200);
        const std::size_t at = answer->body.find(" (<b>");
        QVERIFY(at != std::string::npos);
        // The 5 skips the characters of " (<b>", and stod stops at the "<" after the number.
        const double seconds = std::stod(answer->body.substr(at + 5));
        // The sleep gives the lower bound. The upper one leaves room for a busy machine, yet still
        // catches a wrong unit: 300 milliseconds printed as 300 would fail.
        QVERIFY2(seconds >= 0.3 && seconds < 5, answer->body.substr(at, 20).c_str());
    }

    // What the keyword or a document brings into a page is text, never markup.
    void textIsEscaped()
    {
        TSearchResult result;
        result.count = 1;
        result.first = {{1, "a<b>", "x\"y", {{"<i>", "&", "</i>"}}}};
        // This overload takes the count as finished text, so the test needs no number to format.
        const std::string page = ResultsPage("<b>&\"x\"", "1,234", result);
        QVERIFY(page.find("&lt;b&gt;&amp;&quot;x&quot;") != std::string::npos);
        QVERIFY(page.find("a&lt;b&gt;") != std::string::npos);
        // Looking for a bare <i> in the whole page works because the page's own markup does not
        // use that tag; a tag the page does use would be found even with correct escaping.
        QVERIFY(page.find("&lt;i&gt;") != std::string::npos && page.find("<i>") == std::string::npos);
        QVERIFY(page.find("<b>&\"x\"") == std::string::npos);
        QVERIFY(NoHitsPage("<i>").find("<b>&lt;i&gt;</b>") != std::string::npos);
        TDocumentView view;
        view.title = "<script>";
        view.concordance = {{{"<a", "<b>", "c>"}}, 1};
        const std::string document = DocumentPage("<q>", view);
        // The title and the match go into different places, the match inside <mark>, so each is
        // checked with a tag of its own.
        QVERIFY(document.find("<script>") == std::string::npos && document.find("<mark><b>") == std::string::npos);
        QVERIFY(document.find("<mark>&lt;b&gt;</mark>") != std::string::npos);
        // A character Shift_JIS lacks goes as a reference; the rest as bytes.
        QCOMPARE(ShiftJisPage("𠮷野家?"), Sjis("&#134071;野家?"));
        // The question mark must come through as itself. It is also what converters often put for
        // a character they cannot write, so the case above shows that the reference is no such
        // substitute.
        QCOMPARE(ShiftJisPage("東京?"), Sjis("東京?"));
    }

    void separators_data()
    {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0LL << u"0"_qs;
        QTest::newRow("999") << 999LL << u"999"_qs;
        QTest::newRow("1000") << 1000LL << u"1,000"_qs;
        QTest::newRow("1234567") << 1234567LL << u"1,234,567"_qs;
        // The sign is no digit: the groups are counted from the right over 1234 alone.
        QTest::newRow("-1234") << -1234LL << u"-1,234"_qs;
        // Three digits and a sign make four characters; grouping by length would give "-,123".
        QTest::newRow("-123") << -123LL << u"-123"_qs;
    }

    void separators()
    {
        QFETCH(qlonglong, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(WithSeparators(value)), text);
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
        // gzip is taken although two other encodings stand before it in the list.
        QTest::newRow("the loader's list") << QByteArray("zstd, br, gzip, deflate") << true;
        QTest::newRow("brotli only") << QByteArray("br") << false;
        // A weight of 0 means that the client does not accept the encoding, so finding the name in
        // the header is not enough.
        QTest::newRow("gzip refused") << QByteArray("br, gzip;q=0") << false;
        QTest::newRow("gzip weighted") << QByteArray("gzip;q=0.5, br") << true;
    }

    void compressesWithGzipOnly()
    {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, gzip);
        const auto result = Search("存在しない", acceptEncoding.toStdString());
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        // A header that is absent reads as an empty string, so the same comparison covers the
        // pages sent without compression.
        QCOMPARE(result->get_header_value("Content-Encoding"), gzip ? std::string("gzip") : std::string());
        QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html; charset=Shift_JIS"));
        // The client has already unpacked the body, so the plain page is expected in both cases.
        QCOMPARE(result->body, Sjis(NoHitsPage("存在しない")));
    }

    // Who gets an answer: the owner's key, a loopback name with the
    // service's port, and nothing of a document for anyone else.
    void onlyTheOwnerIsAnswered_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("headers"); // name: value; KEY stands for the key
        QTest::addColumn<int>("status");
        const QString search = u"/hws/search?q=%E7%A7%98%E5%AF%86"_qs; // 秘密
        const QString key = u"X-HitTally-Key: KEY"_qs;
        QTest::newRow("search with the key") << u"GET"_qs << search << QStringList{key} << 200;
        QTest::newRow("search without a key") << u"GET"_qs << search << QStringList{} << 403;
        QTest::newRow("search with a wrong key")
            << u"GET"_qs << search << QStringList{u"X-HitTally-Key: WRONG"_qs} << 403;
        // A key of another length has to be refused like a wrong one of full length, not compared
        // up to where it ends.
        QTest::newRow("search with a short key")
            << u"GET"_qs << search << QStringList{u"X-HitTally-Key: 12ab"_qs} << 403;
        QTest::newRow("search with an empty key") << u"GET"_qs << search << QStringList{u"X-HitTally-Key: "_qs} << 403;
        QTest::newRow("document with the key") << u"GET"_qs << u"/doc?id=3&q=x"_qs << QStringList{key} << 200;
        QTest::newRow("document without a key") << u"GET"_qs << u"/doc?id=3&q=x"_qs << QStringList{} << 403;
        QTest::newRow("identity with the key") << u"GET"_qs << u"/hittally/service"_qs << QStringList{key} << 200;
        QTest::newRow("identity without a key") << u"GET"_qs << u"/hittally/service"_qs << QStringList{} << 403;
        QTest::newRow("token without a key") << u"POST"_qs << u"/hittally/token"_qs << QStringList{} << 403;
        // A token is given for POST alone; by GET the address is not found, even with the right
        // key.
        QTest::newRow("token by GET") << u"GET"_qs << u"/hittally/token"_qs << QStringList{key} << 404;
        QTest::newRow("home without a session") << u"GET"_qs << u"/"_qs << QStringList{} << 403;
        // The key is right in the cases with a foreign Host, so the 421 comes from the name alone.
        // The connection itself goes to the loopback address each time.
        QTest::newRow("a forged host") << u"GET"_qs << search << QStringList{key, u"Host: evil.example:PORT"_qs} << 421;
        QTest::newRow("a forged host on port 80")
            << u"GET"_qs << search << QStringList{key, u"Host: evil.example"_qs} << 421;
        // A Host without a port means port 80, which is not the service's.
        QTest::newRow("the loopback without the port")
            << u"GET"_qs << search << QStringList{key, u"Host: 127.0.0.1"_qs} << 421;
        QTest::newRow("another port") << u"GET"_qs << search << QStringList{key, u"Host: 127.0.0.1:1"_qs} << 421;
        // The name has to match as a whole: ending in localhost is not enough.
        QTest::newRow("a name ending in localhost")
            << u"GET"_qs << search << QStringList{key, u"Host: evil.localhost:PORT"_qs} << 421;
        // Host names are compared without regard to case.
        QTest::newRow("localhost") << u"GET"_qs << search << QStringList{key, u"Host: LocalHost:PORT"_qs} << 200;
        // The connection is made over IPv4 all the same: what counts is the name in the header,
        // not the address the request came in on.
        QTest::newRow("::1") << u"GET"_qs << search << QStringList{key, u"Host: [::1]:PORT"_qs} << 200;
        QTest::newRow("a missing document") << u"GET"_qs << u"/doc?id=999&q=x"_qs << QStringList{key} << 404;
        // An id has to be a number to its end; read up to the first other character, "3x" would
        // open document 3.
        QTest::newRow("a document id that is no number")
            << u"GET"_qs << u"/doc?id=3x&q=x"_qs << QStringList{key} << 404;
        QTest::newRow("a huge query") << u"GET"_qs << u"/hws/search?q="_qs + QString(20000, u'a') << QStringList{key}
                                      << 414;
        // E7 A7 are two bytes of a character that takes three. Broken text, a negative start, a
        // start that is no number and empty parameters are all put up with: the answer is a page,
        // not an error.
        QTest::newRow("a malformed query")
            << u"GET"_qs << u"/hws/search?q=%E7%A7&start=-5&start=x&&=="_qs << QStringList{key} << 200;
        // The number is more than a long long holds, so this covers the conversion as well as a
        // start beyond the matches.
        QTest::newRow("a start past the end")
            << u"GET"_qs << search + u"&start=99999999999999999999"_qs << QStringList{key} << 200;
    }

    void onlyTheOwnerIsAnswered()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QStringList, headers);
        QFETCH(int, status);
        httplib::Headers sent;
        bool hostGiven = false;
        for (QString header : headers) {
            // The replacement minds the case, so "Key" in the header's name stays. The key is
            // lower-case hexadecimal and cannot bring in a PORT of its own.
            header.replace(u"KEY"_qs, QString::fromStdString(key)).replace(u"PORT"_qs, QString::number(port));
            const qsizetype colon = header.indexOf(u':');
            sent.emplace(header.left(colon).toStdString(), header.mid(colon + 1).trimmed().toStdString());
            hostGiven = hostGiven || header.startsWith(u"Host:"_qs);
        }
        // A request as a client on this machine sends it, with the Host
        // it chooses.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray request = method.toLatin1() + ' ' + path.toLatin1() + " HTTP/1.1\r\n";
        if (!hostGiven)
            request += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        for (const auto &[name, value] : sent)
            request += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        // Each request names a foreign origin, so a service that granted access across origins
        // would show it in the headers checked below. Connection: close makes the service end the
        // connection, and that ends the reading loop.
        request += "Origin: http://evil.example\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        socket.write(request);
        QByteArray answer;
        // waitForReadyRead gives false once the connection is closed; the second condition still
        // fetches bytes that came in with the closing.
        while (socket.waitForReadyRead(5000) || socket.bytesAvailable())
            answer += socket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        QVERIFY2(headEnd > 0, answer.left(200).constData());
        const QByteArray head = answer.left(headEnd);
        const QByteArray body = answer.mid(headEnd + 4);
        // The status line reads "HTTP/1.1 200 OK", so the second word is the status. An answer
        // without one gives 0 and fails the comparison.
        QCOMPARE(head.split(' ').value(1).toInt(), status);
        // Never a cross-origin permission, whoever asks.
        QVERIFY2(!head.toLower().contains("access-control-"), head.constData());
        if (status == 421)
            QCOMPARE(body, QByteArray());
        // Refusals, and the service's own addresses even when answered, must hold nothing of the
        // document: not its snippet in Shift_JIS, nor its text in UTF-8, its name or the count.
        if (status != 200 || path.startsWith(u"/hittally"_qs))
            QVERIFY2(!body.contains(Sjis("社外秘").c_str()) && !body.contains(Secret) && !body.contains("memo") &&
                         !body.contains("<b>1</b>"),
                     body.constData());
        else if (path.startsWith(u"/doc"_qs))
            QVERIFY(body.contains(Secret));
        // The service goes on serving its owner.
        const auto after = Search("秘密");
        QVERIFY(after && after->status == 200 && after->body.find(Sjis("約 <b>1</b> 件")) != std::string::npos);
    }

    // A browser gets in through a one-time link: the token becomes an
    // HttpOnly, SameSite=Strict session cookie, once; the cookie shows
    // pages but changes nothing.
    void aBrowserGetsInThroughAOneTimeLink()
    {
        const std::string token = NewToken();
        QCOMPARE(token.size(), std::size_t(64));
        // Sent with neither key nor cookie: the token is all that speaks for the browser.
        const auto landing = Get("/?token=" + token, {});
        QVERIFY(landing);
        QCOMPARE(landing->status, 303);
        QCOMPARE(landing->get_header_value("Location"), std::string("/"));
        const std::string set = landing->get_header_value("Set-Cookie");
        QVERIFY2(set.find("; HttpOnly") != std::string::npos && set.find("; SameSite=Strict") != std::string::npos,
                 set.c_str());
        const std::string cookie = set.substr(0, set.find(';'));

        // Replayed, the token is refused.
        const auto replay = Get("/?token=" + token, {});
        // A refused token must not bring a cookie either, or the second use would open a session
        // after all.
        QVERIFY(replay && replay->status == 403 && replay->get_header_value("Set-Cookie").empty());
        // A random token that was never given out fares the same as one used up.
        QCOMPARE(CookieFor(RandomHex(32)), std::string());

        // The cookie opens the pages.
        const auto home = Get("/", {{"Cookie", "other=1; " + cookie}});
        QVERIFY(home && home->status == 200 && home->body.find("action=\"/hws/search\"") != std::string::npos);
        const auto results = Get("/hws/search?q=%E7%A7%98%E5%AF%86", {{"Cookie", cookie}});
        QVERIFY(results && results->status == 200);
        QVERIFY(results->body.find(Sjis("約 <b>1</b> 件")) != std::string::npos);
        QVERIFY(results->body.find("href=\"/doc?id=3&amp;q=%E7%A7%98%E5%AF%86\"") != std::string::npos);
        const auto document = Get("/doc?id=3&q=x", {{"Cookie", cookie}});
        QVERIFY(document && document->status == 200 && document->body.find(Secret) != std::string::npos);
        // A changed cookie is no cookie, and a cookie alone changes nothing.
        std::string forged = cookie;
        // A final 0 becomes 1 and any other character becomes 0, so the cookie differs in one
        // place whatever it was.
        forged.back() = forged.back() == '0' ? '1' : '0';
        QCOMPARE(Get("/hws/search?q=x", {{"Cookie", forged}})->status, 403);
        httplib::Client client("127.0.0.1", port);
        // A session must not be able to make further links: that takes the key, which the cookie
        // does not stand in for.
        const auto post = client.Post(TResultsService::TokenPath, {{"Cookie", cookie}}, std::string(), "text/plain");
        QVERIFY(post && post->status == 403);
    }

    // In a real browser: a page from another local port, even with the
    // owner's session cookie in the browser, reads nothing of the
    // service's answers; the owner's one-time link lets the browser in.
    void aPageElsewhereReadsNothing()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            QSKIP("chromium is not installed (scripts/packages.txt lists it)");
        const auto browse = [&chromium](const std::string &url) {
            QProcess browser;
            // The virtual time lets the page's scripts and requests run before the browser prints
            // the document as it then stands.
            browser.start(chromium, {u"--headless"_qs, u"--no-sandbox"_qs, u"--disable-gpu"_qs,
                                     u"--virtual-time-budget=10000"_qs, u"--dump-dom"_qs, QString::fromStdString(url)});
            browser.waitForFinished(120000);
            return browser.readAllStandardOutput();
        };
        const std::string service = "http://127.0.0.1:" + std::to_string(port);
        // The page elsewhere lets the service's link in through a frame (the
        // cookie then is in the browser), then asks for a count and a
        // document and looks into the frame.
        const std::string attack =
            "<!DOCTYPE html><meta charset=\"UTF-8\"><iframe id=\"f\" src=\"" + service + "/?token=" + NewToken() +
            "\"></iframe><pre id=\"out\">waiting</pre><script>\n"
            "document.getElementById('f').onload = async () => {\n"
            "  const seen = [];\n"
            "  for (const path of ['/hws/search?q=%E7%A7%98%E5%AF%86', '/doc?id=3&q=x']) {\n"
            "    try { const a = await fetch('" +
            service +
            "' + path, {credentials: 'include'}); seen.push('read ' + a.status + ' ' + await a.text()); }\n"
            "    catch (e) { seen.push('blocked'); }\n"
            "  }\n"
            "  try { seen.push('frame ' + document.getElementById('f').contentDocument.body.innerHTML); }\n"
            "  catch (e) { seen.push('frame blocked'); }\n"
            "  document.getElementById('out').textContent = seen.join('|');\n"
            "};\n</script>\n";
        httplib::Server elsewhere;
        elsewhere.Get("/attack.html", [&attack](const httplib::Request &, httplib::Response &response) {
            response.set_content(attack, "text/html; charset=UTF-8");
        });
        // Another port is another origin but the same site, as a site takes no account of ports.
        // The strict session cookie therefore does go along with the requests, and it is the
        // origin rule that keeps the answers from the page. The port is bound before the thread
        // starts, so it is known here.
        const int elsewherePort = elsewhere.bind_to_any_port("127.0.0.1");
        std::thread serving([&elsewhere] { elsewhere.listen_after_bind(); });
        // Earlier tests have searched for the same word, so the number is compared with this one
        // and not with zero.
        const int before = secretSearches;
        const QByteArray dom = browse("http://127.0.0.1:" + std::to_string(elsewherePort) + "/attack.html");
        // Stopped and joined before the first check: a failing check returns at once, and
        // destroying a thread that is still joinable ends the whole process.
        elsewhere.stop();
        serving.join();
        // Two fetches and one look into the frame, each ending in its catch branch. A text still
        // "waiting" would fail as well, so a script that never ran does not pass.
        QVERIFY2(dom.contains("<pre id=\"out\">blocked|blocked|frame blocked</pre>"), dom.constData());
        QVERIFY(!dom.contains(Secret) && !dom.contains("社外秘"));
        // The fetch did arrive with the cookie and was answered: the browser
        // kept the answer from the page.
        QVERIFY(secretSearches > before);

        // A new token, since the frame has used up the first.
        const QByteArray owners = browse(service + "/?token=" + NewToken());
        QVERIFY2(owners.contains("action=\"/hws/search\""), owners.constData());
    }

    // Results page through every match, ten at a time.
    void pagesThroughTheMatches()
    {
        TSearchResult result;
        // 25 matches from offset 10 show as 11 to 20. Among 100 documents they make 25 × 1,000,000
        // / 100 = 250,000.0 in a million.
        result.count = 25;
        result.start = 10;
        result.documents = 100;
        for (long long i = 0; i < 10; ++i)
            result.first.push_back({i + 11, "t", "s", {}});
        const std::string page = ResultsPage("猫", "25", result);
        QVERIFY(page.find("件中 11 - 20 件目") != std::string::npos);
        // The page before begins at 0, and its link leaves the start out.
        QVERIFY(page.find("<a href=\"/hws/search?q=%E7%8C%AB\">前の 10 件</a>") != std::string::npos);
        QVERIFY(page.find("<a href=\"/hws/search?q=%E7%8C%AB&amp;start=20\">次の 10 件</a>") != std::string::npos);
        QVERIFY(page.find("100 万文書あたり 250,000.0 件") != std::string::npos);
        // From offset 20 five matches are left, and 20 + 10 is past 25, so there is a link back
        // but none onward.
        result.start = 20;
        result.first.resize(5);
        const std::string last = ResultsPage("猫", "25", result);
        QVERIFY(last.find("次の 10 件") == std::string::npos && last.find("前の 10 件") != std::string::npos);
    }

    // Another account on this machine: it cannot read the key, and without
    // it gets no count and no text (the suite runs as root, so the client
    // runs as nobody).
    void anotherAccountGetsNothing()
    {
#ifdef _WIN32
        QSKIP("another account is a POSIX user the test becomes in a child of its own");
#else
        if (::geteuid() != 0)
            QSKIP("needs root to act as another account");
        // The child is a copy of the test and must not report through the test macros; it sends a
        // line of text through the pipe and the parent judges it.
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            std::string report;
            // The group goes first, since without root the process could no longer change it. If
            // either step fails the report stays empty, and the comparison in the parent fails
            // instead of testing as root.
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                report += ::open(OwnerKeyFile().c_str(), O_RDONLY) < 0 ? "key unreadable;" : "key READ;";
                httplib::Client client("127.0.0.1", port);
                const auto answer = client.Get("/hws/search?q=%E7%A7%98%E5%AF%86");
                const auto document = client.Get("/doc?id=3&q=x");
                // No answer at all is told apart from a refusal, so a service that could not be
                // reached does not pass as one that refused.
                report += answer ? std::to_string(answer->status) + ";" : std::string("none;");
                report += document ? std::to_string(document->status) + ";" : std::string("none;");
                report += (answer && answer->body.find(Sjis("約 <b>1</b>")) != std::string::npos) ||
                                  (document && document->body.find(Secret) != std::string::npos)
                              ? "LEAKED"
                              : "nothing";
            }
            [[maybe_unused]] const auto written = ::write(pipeFds[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // Zeroed, and read to one byte less than its size, so the text ends in a zero whatever
        // arrives.
        char buffer[256] = {};
        std::size_t n = 0;
        // Reads until the pipe ends, as the report may come in pieces. The end comes because the
        // parent has closed its own writing end first and the child's closes when it exits.
        for (ssize_t got; (got = ::read(pipeFds[0], buffer + n, sizeof buffer - 1 - n)) > 0;)
            n += static_cast<std::size_t>(got);
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(QByteArray(buffer), QByteArray("key unreadable;403;403;nothing"));
#endif
    }

    // Who listens on a port, as the program checks before it sends the key.
    void theListenersOwnerIsKnown()
    {
        // The service runs inside the test's own process, so the listener is the current user's.
        QCOMPARE(PortListenerOwner(port), std::optional<TUserId>(CurrentUserId()));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port is read before closing, as a closed server gives 0.
        const int freed = probe.serverPort();
        probe.close();
        QCOMPARE(PortListenerOwner(freed), std::optional<TUserId>());
#ifdef _WIN32
        QSKIP("another account is a POSIX user the test becomes in a child of its own");
#else
        if (::geteuid() != 0)
            QSKIP("needs root to listen as another account");
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            int listening = -1;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // The steps run in order and stop at the first that fails. The socket is made after
            // the change of user, so it belongs to the other account, and port 0 in the zeroed
            // address lets the system choose. After a failure the child exits without writing.
            if (::setgid(65534) == 0 && ::setuid(65534) == 0 && (listening = ::socket(AF_INET, SOCK_STREAM, 0)) >= 0 &&
                ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listening, 1) == 0 &&
                ::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
                // getsockname has put the chosen port into the address, in network byte order. It
                // is written once the socket listens, so the parent cannot ask too early.
                const int bound = ntohs(address.sin_port);
                [[maybe_unused]] const auto written = ::write(pipeFds[1], &bound, sizeof bound);
                ::pause();
            }
            ::_exit(1);
        }
        ::close(pipeFds[1]);
        int othersPort = 0;
        // Waits for the port or, if the child gave up, for the end of the pipe; anything but a
        // whole int counts as not told.
        const bool told = ::read(pipeFds[0], &othersPort, sizeof othersPort) == sizeof othersPort;
        ::close(pipeFds[0]);
        // Asked while the child still holds the socket. The child is ended and reaped before the
        // checks, so a failing one leaves no process behind.
        const std::optional<uid_t> owner = told ? PortListenerOwner(othersPort) : std::nullopt;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(told);
        QCOMPARE(owner, std::optional<uid_t>(65534));
#endif
    }

    // The key: made once, private whatever the umask, the same for every
    // start; one that others could read is not used.
    void theKeyIsTheOwnersAlone()
    {
#ifdef _WIN32
        QSKIP("on Windows who may read the key is its access list, which the umask and mode bits here are not");
#else
        QTemporaryDir runtime;
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // The key's folder is moved to an empty one, so a new key is made here and the user's own
        // stays untouched.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // A mask of 0 takes no permission away, so the modes checked below must come from the code
        // that makes the folder and file. The mask holds for the whole process and is put back
        // straight after.
        const mode_t mask = ::umask(0);
        const std::string made = LoadOrMakeOwnerKey();
        ::umask(mask);
        struct stat folder {};
        struct stat file {};
        QVERIFY(::stat(OwnerKeyFolder().c_str(), &folder) == 0 && ::stat(OwnerKeyFile().c_str(), &file) == 0);
        QCOMPARE(folder.st_mode & 0777, 0700u);
        QCOMPARE(file.st_mode & 0777, 0600u);
        QCOMPARE(made.size(), std::size_t(64));
        QCOMPARE(LoadOrMakeOwnerKey(), made);
        QCOMPARE(ReadOwnerKey(), made);
        ::chmod(OwnerKeyFile().c_str(), 0644);
        // The file still holds the same well-formed key; being readable by others is reason enough
        // to read it as none, and the next call makes a different one.
        QCOMPARE(ReadOwnerKey(), std::string());
        const std::string remade = LoadOrMakeOwnerKey();
        QVERIFY(remade != made && remade.size() == 64);
        // Two empty strings are equal but are no key, so a caller whose key could not be read does
        // not match an empty header. A key short of one character does not match either.
        QVERIFY(IsOwnerKey(remade, remade) && !IsOwnerKey(made, remade) && !IsOwnerKey("", "") &&
                !IsOwnerKey(remade.substr(1), remade));
        // Put back so that the program started in the next test finds the same key the tests hold.
        qputenv("XDG_RUNTIME_DIR", saved);
#endif
    }

    // The program as a benchmark or a user starts it: port 0 takes a free
    // port and the first line says which; --open gives a one-time link,
    // from the service already serving or from a new one.
    void theProgramReportsItsAddress()
    {
        // An empty corpus folder and a database of its own, so the program depends on nothing the
        // user has indexed.
        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkdir(u"empty"_qs));
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--corpus"),
                       scratch.filePath(u"empty"_qs), QStringLiteral("--db"), scratch.filePath(u"db"_qs)});
        QVERIFY(program.waitForStarted());
        // The first line is a whole URL; the port the system chose is read from it and used for
        // the rest of the test.
        const QUrl address(QString::fromLatin1(fixture::FirstLine(program, 30000)));
        QCOMPARE(address.host(), u"127.0.0.1"_qs);
        QVERIFY(address.port() > 0);
        httplib::Client client("127.0.0.1", address.port());
        const auto result = client.Get("/hws/search?q=x", WithKey());
        const auto refused = client.Get("/hws/search?q=x");

        QProcess open;
        // The second start names the port already in use and exits by itself after printing the
        // link.
        open.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                   {QStringLiteral("--port"), QString::number(address.port()), QStringLiteral("--open")});
        QVERIFY(open.waitForFinished(30000));
        const QUrl link(QString::fromLatin1(open.readAllStandardOutput().trimmed()));
        // Without scheme and authority the path and the token are left, which is what the client
        // takes as it already knows the host.
        const auto landing = client.Get(link.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        program.kill();
        program.waitForFinished();
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QVERIFY(refused && refused->status == 403);
        QCOMPARE(open.exitCode(), 0);
        // The link leads to the program that was already serving, not to a new one on another
        // port.
        QCOMPARE(link.port(), address.port());
        QVERIFY(landing && landing->status == 303 && !landing->get_header_value("Set-Cookie").empty());
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown") << QStringList{u"--frobnicate"_qs};
        QTest::newRow("port without a number") << QStringList{u"--port"_qs};
        QTest::newRow("port not a number") << QStringList{u"--port"_qs, u"80x"_qs};
        // A port has 16 bits, so 65535 is the highest.
        QTest::newRow("port out of range") << QStringList{u"--port"_qs, u"70000"_qs};
        QTest::newRow("negative delay") << QStringList{u"--delay-ms"_qs, u"-5"_qs};
        // The split comes before the corpus and has no source to apply to; the order of the
        // options matters.
        QTest::newRow("split of no source") << QStringList{u"--split"_qs, u"line"_qs, u"--corpus"_qs, u"/tmp"_qs};
        QTest::newRow("split unknown") << QStringList{u"--corpus"_qs, u"/tmp"_qs, u"--split"_qs, u"page"_qs};
        QTest::newRow("corpus that is not there") << QStringList{u"--corpus"_qs, u"/nonexistent/typo"_qs};
        // The first folder exists and the second does not, so checking the first alone would miss
        // it.
        QTest::newRow("corpus not there, index only")
            << QStringList{u"--index-only"_qs, u"--corpus"_qs, u"/tmp"_qs, u"--corpus"_qs, u"/nonexistent/typo"_qs};
    }

    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), arguments);
        // A program that took the options and began to serve would not end by itself, and would
        // fail here.
        QVERIFY(program.waitForFinished(30000));
        // Checked first, since the exit code means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QByteArray error = program.readAllStandardError();
        // Exactly one line, so the message does not drag the usage text along.
        QVERIFY2(error.startsWith("hittally-results-service: bad option ") && error.count('\n') == 1,
                 error.constData());
    }

    void helpAndVersion()
    {
        // Read as text: lines end in "\n" whatever the system ends them with.
        QProcess program;
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), {u"--version"_qs},
                      QIODevice::ReadOnly | QIODevice::Text);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("hittally-results-service " HITTALLY_VERSION "\n"));
        // The same process object can start again because the first run has finished.
        program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), {u"--help"_qs}, QIODevice::ReadOnly | QIODevice::Text);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        QVERIFY(help.startsWith("usage: hittally-results-service "));
        for (const char *option : {"--corpus", "--split", "--db", "--index-only", "--port", "--delay-ms", "--open"})
            QVERIFY2(help.contains(option), option);
    }
};

// No window is needed, but QProcess and QTcpSocket want an application object, which this main
// function makes without asking for a display.
QTEST_GUILESS_MAIN(TestResultsService)
#include "test_resultsservice.moc"
