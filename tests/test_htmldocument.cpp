#include "Cp932Literals.h"
#include "platform/HtmlDocument.h"
#include "platform/PageCharset.h"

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
