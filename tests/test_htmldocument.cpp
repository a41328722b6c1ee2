#include "Cp932Literals.h"
#include "html/HtmlDocument.h"
#include "html/NestingCap.h"
#include "html/PageCharset.h"

#include <QTest>

class TestHtmlDocument : public QObject {
    Q_OBJECT
private slots:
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
        QTest::newRow("broken markup repaired")
            << u"<b>1<i>2</b>3"_qs << u"<HEAD></HEAD><BODY><B>1<I>2</I></B><I>3</I></BODY>"_qs;
        QTest::newRow("not html at all") << u"plain words"_qs << u"<HEAD></HEAD><BODY>plain words</BODY>"_qs;
    }

    void innerHtml()
    {
        QFETCH(QString, page);
        QFETCH(QString, inner);
        QCOMPARE(QString::fromStdString(html::DocumentInnerHtml(page.toStdString())), inner);
    }

    // Pages within the nesting limit reach the parser untouched; past it,
    // start tags that would nest deeper (and their end tags) are left out.
    void nestingCap_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("capped"); // empty: the page as it is
        const auto repeat = [](const QString &text, int times) { return text.repeated(times); };
        const QString deep = repeat(u"<div>"_qs, 512);
        const QString closes = repeat(u"</div>"_qs, 512);
        QTest::newRow("flat page") << u"<p>a</p><p>b</p>"_qs << QString();
        QTest::newRow("at the limit") << deep + u"x"_qs + closes << QString();
        QTest::newRow("past the limit") << deep + u"<div id=\"a>b\"><i>x</i></div>y"_qs + closes
                                        << deep + u"<i>x</i>y"_qs + closes;
        QTest::newRow("phrasing goes a little deeper")
            << deep + u"<p>に一致する<b>日本語</b>のページ <b>12</b></p>"_qs + closes
            << deep + u"に一致する<b>日本語</b>のページ <b>12</b>"_qs + closes;
        QTest::newRow("phrasing has its limit too")
            << deep + repeat(u"<b>"_qs, 40) + u"x"_qs + repeat(u"</b>"_qs, 40) + closes
            << deep + repeat(u"<b>"_qs, 32) + u"x"_qs + repeat(u"</b>"_qs, 32) + closes;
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

    // A page nested a hundred thousand deep is read without the walk over
    // it growing the stack, and keeps its count; nothing a page nests ends
    // deeper than the limit.
    void aDeepPageIsReadWhole()
    {
        std::string nested;
        for (int i = 0; i < 100000; ++i)
            nested += "<div>";
        nested += "<p>に一致する<b>日本語</b>のページ 約 <b>12,345</b> 件</p>";
        for (int i = 0; i < 100000; ++i)
            nested += "</div>";
        const QString inner = QString::fromStdString(html::DocumentInnerHtml(nested));
        QVERIFY(inner.contains(u"に一致する<B>日本語</B>のページ 約 <B>12,345</B> 件"_qs));
        QCOMPARE(inner.count(u"<DIV>"_qs), qsizetype(html::MaxNesting));
        QCOMPARE(inner.count(u"<DIV>"_qs), inner.count(u"</DIV>"_qs));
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
