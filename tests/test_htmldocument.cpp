#include "Cp932Literals.h"
#include "html/HtmlDocument.h"
#include "html/NestingCap.h"
#include "html/PageCharset.h"
#include "html/StraightPage.h"
#include "text/CodePage932.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

const std::string CountLine = "に一致する<b>日本語</b>のページ 約 <b>12,345</b> 件";

// A page whose count line, in a paragraph, stands below times repeats of
// open (each closed by close after it, when close is not empty).
std::string DeepPage(const std::string &open, int times, const std::string &close)
{
    std::string page;
    for (int i = 0; i < times; ++i)
        page += open;
    page += "<p>" + CountLine + "</p>";
    for (int i = 0; i < times; ++i)
        page += close;
    return page;
}

// The characters of a document's text, tags left out, in order of their
// code: a browser may move text to elsewhere in the document.
QString TextCharacters(const QString &document)
{
    QString text;
    bool inTag = false;
    for (const QChar c : document) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag && !c.isSpace())
            text += c;
    }
    std::sort(text.begin(), text.end());
    return text;
}

} // namespace

class TestHtmlDocument : public QObject {
    Q_OBJECT
private slots:
    // The service reads pages on threads that come and go: what a thread
    // keeps for the next page (the parse's memory, the charsets it knows, a
    // converter) must not be freed twice when it ends, and every thread
    // reads a page as the first one does.
    void pagesReadOnThreadsThatEnd()
    {
        const std::string page = "<meta charset=\"EUC-JP\"><title>t</title><p>\xE6\xA1\x9C\xE3\x81\xAE\xE8\x8A\xB1 "
                                 "\xF0\xA0\xAE\xB7\xE7\x94\xB0</p>";
        const auto read = [&page] {
            std::string straight;
            html::WriteStraightPage(page, straight);
            return straight + "|" + html::DetectCharset(page, "text/html") + "|" + cp932::FromUtf8(page);
        };
        const std::string expected = read();
        QVERIFY(expected.find("|euc-jp|") != std::string::npos);
        // Pages large enough that the parse's memory grows past its first block.
        std::string large = "<meta charset=\"EUC-JP\"><title>t</title>";
        for (int i = 0; i < 20000; ++i)
            large += "<p><b>\xE6\xA1\x9C</b>" + std::to_string(i) + "</p>";
        std::string largeRead;
        html::WriteStraightPage(large, largeRead);
        for (int round = 0; round < 6; ++round) {
            std::vector<std::string> got(6);
            std::vector<std::thread> threads;
            for (std::size_t t = 0; t < got.size(); ++t)
                threads.emplace_back([&got, t, &read, &large, &largeRead] {
                    std::string again;
                    html::WriteStraightPage(large, again);
                    got[t] = again == largeRead ? read() : "the large page read otherwise";
                });
            for (std::thread &thread : threads)
                thread.join();
            for (const std::string &one : got)
                QCOMPARE(one, expected);
        }
    }

    void charsetChoice_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("charset");
        const QByteArray sjis = QByteArray::fromStdString(Sj(u8"<p>日本語</p>"));
        QTest::newRow("header wins") << QByteArray("<meta charset=utf-8>") + sjis
                                     << QByteArray("text/html; charset=Shift_JIS") << QByteArray("windows-31j");
        QTest::newRow("unknown header label passed over")
            << QByteArray("<meta charset=\"EUC-JP\">") << QByteArray("text/html; charset=bogus-9")
            << QByteArray("euc-jp");
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF<p>x</p>") << QByteArray("text/html") << QByteArray("utf-8");
        QTest::newRow("meta http-equiv")
            << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=x-sjis\">") + sjis
            << QByteArray("text/html") << QByteArray("windows-31j");
        QTest::newRow("valid utf-8") << QByteArray("<p>\xE6\x97\xA5</p>") << QByteArray() << QByteArray("utf-8");
        QTest::newRow("otherwise shift_jis") << sjis << QByteArray() << QByteArray("windows-31j");
        QTest::newRow("latin-1 label") << QByteArray("x") << QByteArray("text/html;charset=ISO-8859-1")
                                       << QByteArray("windows-1252");
        QTest::newRow("meta after 1024 bytes")
            << QByteArray(1100, ' ') + "<meta charset=euc-jp>" + sjis << QByteArray() << QByteArray("windows-31j");
    }

    void charsetChoice()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, charset);
        QCOMPARE(QByteArray::fromStdString(html::DetectCharset(body.toStdString(), contentType.toStdString())),
                 charset);
    }

    void decodesAsAPageSays()
    {
        const std::string page = "<meta charset=\"Shift_JIS\">" + Sj(u8"日本語");
        QCOMPARE(QString::fromStdString(html::DecodeToUtf8(page, "")), u"<meta charset=\"Shift_JIS\">日本語"_qs);
        QCOMPARE(QString::fromStdString(html::DecodeToUtf8("\xEF\xBB\xBFok", "")), u"ok"_qs);
        QCOMPARE(QString::fromStdString(html::DecodeToUtf8(std::string("\xFF\xFEo\0k\0", 6), "")), u"ok"_qs);
        // Bytes that are no Shift_JIS character show as U+FFFD, as in a
        // browser: a lead byte before a space, a lead byte at the end.
        QCOMPARE(QString::fromStdString(html::DecodeToUtf8("a\x81 b\x82", "text/html; charset=Shift_JIS")),
                 u"a\uFFFD b\uFFFD"_qs);
    }

    void innerHtml_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("inner");
        QTest::newRow("upper-case tags, head and body made up")
            << u"<p>a <b>1,234</b></p>"_qs << u"<HEAD></HEAD><BODY><P>a <B>1,234</B></P></BODY>"_qs;
        QTest::newRow("attributes and void elements")
            << u"<html><head><meta charset=utf-8><title>t</title></head><body><img src=\"a&amp;b\" alt='\"'><br>x</body></html>"_qs
            << u"<HEAD><META charset=\"utf-8\"><TITLE>t</TITLE></HEAD><BODY><IMG src=\"a&amp;b\" alt=\"&quot;\"><BR>x</BODY>"_qs;
        QTest::newRow("text escaped") << u"<body>1 &lt; 2 &amp; 3 &gt; 0&nbsp;!</body>"_qs
                                      << u"<HEAD></HEAD><BODY>1 &lt; 2 &amp; 3 &gt; 0&nbsp;!</BODY>"_qs;
        QTest::newRow("script stays raw") << u"<script>if (a < b && c) x();</script>"_qs
                                          << u"<HEAD><SCRIPT>if (a < b && c) x();</SCRIPT></HEAD><BODY></BODY>"_qs;
        QTest::newRow("comments and unknown tags") << u"<body><!-- c --><my-tag>v</my-tag></body>"_qs
                                                   << u"<HEAD></HEAD><BODY><!-- c --><MY-TAG>v</MY-TAG></BODY>"_qs;
        // Written as TD, it would read back as a table's cell, and go.
        QTest::newRow("unknown tag with a vertical tab in its name")
            << u"<body><td\u000Bk>v</td\u000Bk></body>"_qs << u"<HEAD></HEAD><BODY><TD\u000BK>v</TD\u000BK></BODY>"_qs;
        QTest::newRow("broken markup repaired")
            << u"<b>1<i>2</b>3"_qs << u"<HEAD></HEAD><BODY><B>1<I>2</I></B><I>3</I></BODY>"_qs;
        QTest::newRow("not html at all") << u"plain words"_qs << u"<HEAD></HEAD><BODY>plain words</BODY>"_qs;
        // Written as an empty name, it would read back as a name "=\"\"".
        QTest::newRow("attribute name of a NUL")
            << u"<a "_qs + QChar(0) + u">x</a>"_qs << u"<HEAD></HEAD><BODY><A \uFFFD=\"\">x</A></BODY>"_qs;
    }

    void innerHtml()
    {
        QFETCH(QString, page);
        QFETCH(QString, inner);
        QCOMPARE(QString::fromStdString(html::DocumentInnerHtml(page.toStdString())), inner);
    }

    // A plain page read straight gives the parser's document byte for byte;
    // a page with anything the parser would close, move or make up is left
    // to the parser. Either way the document is the parser's.
    void straightPages_data()
    {
        QTest::addColumn<std::string>("page");
        QTest::addColumn<bool>("straight");
        const auto row = [](const char *name, const std::string &page, bool straight) {
            QTest::newRow(name) << page << straight;
        };
        row("a whole page",
            "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>a &amp; b</title>\n"
            "<style>p>b{x:1}</style>\n</head>\n<body class=x>\n<p>に一致する<b>日本語</b>のページ 約 <b>12</b> 件</p>\n"
            "</body>\n</html>\n",
            true);
        row("nothing but text", "plain words", true);
        row("head and body left out", "<meta charset=utf-8><title>t</title><div>x</div>", true);
        row("comments everywhere",
            "<!--a--><html><!--b--><head><!--c--></head><!--d--><body><!--e--></body></html><!--f-->", true);
        row("tables with and without tbody",
            "<table class=\"kwic\">\n<tr><td class=\"before\"><span>a</span></td><td><mark>b</mark></td></tr>\n"
            "</table><table><thead><tr><th>h</th></tr></thead></table>",
            true);
        row("lists in lists", "<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol><dl><dt>t</dt><dd>d</dd></dl>", true);
        row("references and escapes",
            "<p title=\"&quot;&#x41;&#66;&lt;&nbsp;\">1 &lt; 2 &amp;&amp; 3 &gt; 0&nbsp;&apos;&#x3042; & x</p>", true);
        row("line breaks", "<pre>\nline\r\nnext\rlast</pre><pre>&#10;kept</pre><listing>\n</listing>", true);
        row("open at the end", "<div><span>a", true);
        row("unknown, void and self-closing", "<my-tag a=1>v</my-tag><br/><img src=x alt=''><div/>x", true);
        row("script with markup in it", "<script>if (a < b && c) document.write('</div>');</script>", true);
        row("a form", "<form action=\"/s\"><input name=\"q\" value=\"x\"> <button type=submit>検索</button></form>",
            true);
        row("elements closed out of order", "<b>1<i>2</b>3</i>", false);
        row("a paragraph closed by a block", "<p>a<div>b</div>", false);
        row("a link in a link", "<a href=1>1<a href=2>2</a></a>", false);
        row("text in a table", "<table>x<tr><td>1</td></tr></table>", false);
        row("a named reference", "<p>&copy; 2026</p>", false);
        row("a reference without its semicolon", "<p>&amp x</p>", false);
        row("a NUL", std::string("<p>a\0b</p>", 10), false);
        row("frames", "<frameset><frame></frameset>", false);
        row("a stray end tag", "</p>x", false);
        row("a select", "<select><option>a</select>", false);
        row("text after the body", "<body></body>x", false);
        row("an attribute twice", "<p a=1 a=2>x</p>", false);
        // The parser puts text that ends a form after it.
        row("text just before a form's end tag", "<form><input name=q> </form>", false);
        std::string deep;
        for (int i = 0; i < 500; ++i)
            deep += "<div>";
        row("nested deeper than it reads", deep + "x", false);
    }

    void straightPages()
    {
        QFETCH(std::string, page);
        QFETCH(bool, straight);
        std::string out = "kept";
        QCOMPARE(html::WriteStraightPage(page, out), straight);
        const std::string parsed = html::ParsedInnerHtml(page);
        QCOMPARE(out, straight ? "kept" + parsed : std::string("kept"));
        QCOMPARE(html::DocumentInnerHtml(page), parsed);

        // The same page in the code page, read in it.
        const std::string bytes = cp932::FromUtf8(page);
        QCOMPARE(cp932::ToUtf8(bytes), page);
        std::string direct = "kept";
        QCOMPARE(html::WriteStraightCodePagePage(bytes, direct), straight);
        QCOMPARE(direct, straight ? "kept" + cp932::FromUtf8(parsed) : std::string("kept"));
        QCOMPARE(html::DocumentInnerHtmlInCodePage(bytes), cp932::FromUtf8(parsed));
    }

    // A page in the code page is written from its own bytes only where
    // that gives what the trip through UTF-8 gives; it always gives that.
    void codePagePages_data()
    {
        QTest::addColumn<std::string>("page");
        QTest::addColumn<bool>("straight");
        const auto row = [](const char *name, const std::string &page, bool straight) {
            QTest::newRow(name) << page << straight;
        };
        row("references among Japanese text",
            Sj(u8"<a href=\"/s?q=日本&amp;n=1\" title=\"&#x3042;&quot;\">約 <b>12,345</b> 件 &lt;検索&gt;</a>"), true);
        row("references to what the code page lacks", Sj(u8"<p title=\"&#xA0;\">&#x1F600; &#xA0; &#x2022;</p>"), true);
        row("a title with references", Sj(u8"<title>検索 &amp; 結果</title><p>x</p>"), true);
        // ∵ as the NEC row has it (87 9A) converts back as 81 E6.
        row("a character that converts back otherwise", "<p>\x87\x9A</p>", false);
        row("a byte that is no character",
            "<p>a\xA0"
            "b</p>",
            false);
        row("a lead byte at the end", "<p>a</p>\x82", false);
        row("a lead byte before markup", "<p>\x82<b>1</b></p>", false);
        // タ is 83 5E, ダ 83 5F, チ 83 60: a back quote as its second byte.
        row("an unquoted value ending in a back quote's byte", "<p title=\x83\x60>x</p>", false);
        row("half-width katakana", "<p>\xB6\xDD\xC2</p>", true);
        row("a carriage return", Sj(u8"<pre>\r\n行\r次</pre>"), true);
    }

    void codePagePages()
    {
        QFETCH(std::string, page);
        QFETCH(bool, straight);
        const std::string throughUtf8 = cp932::FromUtf8(html::DocumentInnerHtml(cp932::ToUtf8(page)));
        std::string direct;
        QCOMPARE(html::WriteStraightCodePagePage(page, direct), straight);
        if (straight)
            QCOMPARE(direct, throughUtf8);
        QCOMPARE(html::DocumentInnerHtmlInCodePage(page), throughUtf8);
    }

    // Pages within the nesting limit reach the parser untouched. Past it,
    // an element holding only text keeps its tags at the limit; one holding
    // elements loses its tags, and what it holds stays in its order.
    void nestingCap_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("capped"); // empty: the page as it is
        const auto repeat = [](const QString &text, int times) { return text.repeated(times); };
        // The next element stands at the limit.
        const QString deep = repeat(u"<div>"_qs, html::MaxNesting - 1);
        const QString closes = repeat(u"</div>"_qs, html::MaxNesting - 1);
        QTest::newRow("flat page") << u"<p>a</p><p>b</p>"_qs << QString();
        QTest::newRow("text at the limit") << deep + u"<div>x<br>y</div>"_qs + closes << QString();
        QTest::newRow("an element in the one at the limit")
            << deep + u"<div id=\"a>b\"><i>x</i>y</div>"_qs + closes << deep + u"<i>x</i>y"_qs + closes;
        QTest::newRow("a count line deep in phrasing elements")
            << deep + repeat(u"<span>"_qs, 40) + u"に一致する<b>日本語</b>のページ <b>12</b> 件"_qs +
                   repeat(u"</span>"_qs, 40) + closes
            << deep + u"に一致する<b>日本語</b>のページ <b>12</b> 件"_qs + closes;
        // The parser is never left to close the element at the limit by a
        // search down the elements, whoever's end tag closes it.
        QTest::newRow("closed by the end tag of one left out")
            << deep + u"<span><b>x</span>y"_qs + closes << deep + u"<b>x</b>y"_qs + closes;
        QTest::newRow("closed by the end tag of one left out, kept in its place")
            << deep + u"<p><b>x</p>y"_qs + closes << deep + u"<b>x</b>y"_qs + closes;
        QTest::newRow("closed by the end tag of one below the limit")
            << deep + u"<b>x</div>y"_qs + closes << deep + u"<b>x</b></div>y"_qs + closes;
        QTest::newRow("foreign content past the limit")
            << deep + u"<svg><g><path/></g></svg>z"_qs + closes << deep + u"<path/></path>z"_qs + closes;
        // Elements the parser closes by itself, and tags that are no tags,
        // do not count as nesting.
        QTest::newRow("unclosed list items and paragraphs")
            << u"<ul>"_qs + repeat(u"<li><p>item"_qs, 2000) + u"</ul>"_qs << QString();
        QTest::newRow("void elements") << repeat(u"<br><img src=x><input>"_qs, 1000) << QString();
        QTest::newRow("tags in comments, scripts and attributes")
            << repeat(u"<!-- <div> --><script>'<div>'</script><a title=\"<div>\"></a>"_qs, 1000) << QString();
        QTest::newRow("self-closing in svg") << u"<svg>"_qs + repeat(u"<path/>"_qs, 1000) + u"</svg>"_qs << QString();
    }

    void nestingCap()
    {
        QFETCH(QString, page);
        QFETCH(QString, capped);
        const std::string utf8 = page.toStdString();
        std::string storage;
        const std::string_view result = html::CapNesting(utf8, storage);
        if (capped.isEmpty()) {
            QCOMPARE(static_cast<const void *>(result.data()), static_cast<const void *>(utf8.data()));
            QVERIFY(storage.empty());
        } else {
            QCOMPARE(QString::fromStdString(std::string(result)), capped);
        }
    }

    // Pages that nest deeper than the limit around their count line: read
    // without the walk over them growing the stack, their count line reads
    // as the page has it, and nothing written back nests past the limit.
    void aDeepPageIsReadWhole_data()
    {
        QTest::addColumn<std::string>("open");
        QTest::addColumn<int>("times");
        QTest::addColumn<std::string>("close");
        QTest::newRow("a million nested inline elements") << std::string("<span>") << 1000000 << std::string();
        QTest::newRow("20,000 repeated formatting elements") << std::string("<b><i><u><s>") << 20000 << std::string();
        QTest::newRow("100,000 divs") << std::string("<div>") << 100000 << std::string("</div>");
    }

    void aDeepPageIsReadWhole()
    {
        QFETCH(std::string, open);
        QFETCH(int, times);
        QFETCH(std::string, close);
        const std::string nested = DeepPage(open, times, close);
        const std::string inner = html::DocumentInnerHtml(nested);
        QVERIFY(inner.find("に一致する<B>日本語</B>のページ 約 <B>12,345</B> 件") != std::string::npos);
        // The document's own nesting, BODY aside: these pages hold no void
        // elements, so every start tag has its end tag.
        std::size_t depth = 0;
        std::size_t deepest = 0;
        for (std::size_t at = inner.find('<'); at != std::string::npos; at = inner.find('<', at + 1)) {
            if (inner.compare(at, 2, "</") == 0) {
                QVERIFY(depth > 0);
                --depth;
            } else {
                deepest = std::max(deepest, ++depth);
            }
        }
        QCOMPARE(depth, std::size_t(0));
        QCOMPARE(deepest, std::size_t(html::MaxNesting + 1));
    }

    // The same shapes, shallower but still past the limit, in a real
    // browser: both documents hold the count line's tags with the number
    // in them, and the same text.
    void aBrowserKeepsTheSameCountLine_data()
    {
        QTest::addColumn<std::string>("open");
        QTest::addColumn<int>("times");
        QTest::addColumn<std::string>("close");
        QTest::newRow("nested inline elements") << std::string("<span>") << 3000 << std::string("</span>");
        QTest::newRow("repeated formatting elements") << std::string("<b><i><u><s>") << 1000 << std::string();
        QTest::newRow("divs") << std::string("<div>") << 3000 << std::string("</div>");
    }

    void aBrowserKeepsTheSameCountLine()
    {
        QFETCH(std::string, open);
        QFETCH(int, times);
        QFETCH(std::string, close);
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            QSKIP("chromium is not installed (scripts/packages.txt lists it)");
        const std::string page = "<meta charset=\"utf-8\">" + DeepPage(open, times, close);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"page.html"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(page.data(), static_cast<qint64>(page.size()));
        file.close();
        QProcess browser;
        browser.start(chromium, {u"--headless"_qs, u"--no-sandbox"_qs, u"--disable-gpu"_qs, u"--dump-dom"_qs,
                                 QUrl::fromLocalFile(file.fileName()).toString()});
        QVERIFY(browser.waitForFinished(120000));
        const QString built = QString::fromUtf8(browser.readAllStandardOutput());
        const QString ours = QString::fromStdString(html::DocumentInnerHtml(page));
        for (const QString &tags : {u"<b>日本語</b>"_qs, u"<b>12,345</b>"_qs}) {
            QVERIFY2(built.contains(tags), qPrintable(tags));
            QVERIFY2(ours.contains(tags, Qt::CaseInsensitive), qPrintable(tags));
        }
        QCOMPARE(TextCharacters(ours), TextCharacters(built));
    }

    void documentTypes()
    {
        for (const char *type : {"", "text/html", "TEXT/HTML; charset=utf-8", "application/xhtml+xml"})
            QVERIFY2(html::IsDocumentType(type), type);
        for (const char *type : {"image/png", "application/pdf", "application/octet-stream", "text/plain"})
            QVERIFY2(!html::IsDocumentType(type), type);
    }
};

QTEST_GUILESS_MAIN(TestHtmlDocument)
#include "test_htmldocument.moc"
