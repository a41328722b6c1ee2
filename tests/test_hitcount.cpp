/*
 * Checks the steps between a user's keyword text and the eight-digit count shown for it: splitting
 * the text into lines, building the search request, cutting the count out of a results page and
 * padding it with zeros. Most checks are tables of input and expected output, and one runs a
 * stored page through decoding, parsing, cutting and padding in turn. The tests share no state, so
 * each can run alone.
 */
#include "Cp932Literals.h"
#include "app/HitCount.h"
#include "app/SearchRun.h"

#include "html/HtmlDocument.h"
#include "html/PageCharset.h"
#include "text/CodePage932.h"

#include <QFile>
#include <QTest>

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and
// supplies the rows for its namesake, which fetches columns by the same names and types.
class TestHitCount : public QObject {
    Q_OBJECT
private slots:
    void requestUrl()
    {
        // The plus signs must go out as %2B, since a bare + in a query can be read as a space. The
        // space itself stays as it is, and the Japanese text is escaped as UTF-8 bytes.
        QCOMPARE(Q(BuildRequestUrl("http://127.0.0.1:18930", Sj(u8"日本 C++"), "cid", "chan")),
                 QByteArray("http://127.0.0.1:18930/hws/search?hl=ja&q=%E6%97%A5%E6%9C%AC C%2B%2B"
                            "&client=cid&channel=chan&adsafe=off&safe=off&lr=lang_ja"));
    }

    void cutHitCount_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("count");
        // The marker holds bold text of its own, so the search for the count has to start after
        // the whole marker, or it would return 日本語.
        const std::string marker = Sj(u8"に一致する<B>日本語</B>のページ");
        // Of four bold texts only the first after the marker counts: 1,234,567 loses its commas,
        // and the later 1 is ignored.
        QTest::newRow("separators removed")
            << Q(Sj(u8"<B>りんご</B> ") + marker + Sj(u8" 約 <B>1,234,567</B> 件中 <B>1</B>")) << QByteArray("1234567");
        QTest::newRow("plain count") << Q(marker + "<B>987</B>") << QByteArray("987");
        // Without the marker the keyword's own bold text must not pass for a count.
        QTest::newRow("no marker") << Q(Sj(u8"<B>りんご</B> に一致する情報は見つかりませんでした")) << QByteArray();
        QTest::newRow("lower-case marker is another text")
            << Q(Sj(u8"に一致する<b>日本語</b>のページ <B>5</B>")) << QByteArray();
        QTest::newRow("no bold after marker") << Q(marker + " none") << QByteArray();
        QTest::newRow("bold never closed") << Q(marker + "<B>12") << QByteArray();
        QTest::newRow("empty bold") << Q(marker + "<B></B>") << QByteArray();
        QTest::newRow("text count as is") << Q(marker + Sj(u8"<B>約 3 万</B>")) << Q(Sj(u8"約 3 万"));
    }

    void cutHitCount()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, count);
        QCOMPARE(Q(CutHitCount(page.toStdString())), count);
    }

    // The results page the local service renders (the same file its tests
    // hold it to), read as the loader reads it: decoded, parsed, written
    // back with upper-case tags, cut.
    void readsTheServicesResultsPage()
    {
        QFile file(QStringLiteral(HITTALLY_GOLDEN_PAGE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string page = file.readAll().toStdString();
        // The parser takes UTF-8 while the cut works on code page 932 bytes, hence the conversion
        // back as the last step.
        const std::string document =
            cp932::FromUtf8(html::DocumentInnerHtml(html::DecodeToUtf8(page, "text/html; charset=Shift_JIS")));
        QCOMPARE(CutHitCount(document), std::string("1234567"));
        QCOMPARE(ZeroFill(CutHitCount(document)), std::string("01234567"));
    }

    void zeroFill_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<QByteArray>("filled");
        QTest::newRow("987") << QByteArray("987") << QByteArray("00000987");
        QTest::newRow("1234") << QByteArray("1234") << QByteArray("00001234");
        QTest::newRow("empty") << QByteArray() << QByteArray("00000000");
        QTest::newRow("eight digits") << QByteArray("12345678") << QByteArray("12345678");
        QTest::newRow("leading spaces") << QByteArray("  42") << QByteArray("00000042");
        // Leading spaces are skipped, but anything after the digits makes the whole text count as
        // zero.
        QTest::newRow("trailing space") << QByteArray("42 ") << QByteArray("00000000");
        QTest::newRow("plus sign") << QByteArray("+7") << QByteArray("00000007");
        // The sign comes on top of the eight digits, so the result is nine characters long.
        QTest::newRow("negative") << QByteArray("-5") << QByteArray("-00000005");
        QTest::newRow("dollar hex") << QByteArray("$FF") << QByteArray("00000255");
        QTest::newRow("0x hex") << QByteArray("0x1f") << QByteArray("00000031");
        QTest::newRow("x hex") << QByteArray("X10") << QByteArray("00000016");
        QTest::newRow("prefix only") << QByteArray("0x") << QByteArray("00000000");
        QTest::newRow("text") << QByteArray("abc") << QByteArray("00000000");
        // Eight is a minimum width: longer values are not cut. This one exceeds the signed 32-bit
        // maximum, 2147483647.
        QTest::newRow("above 32 bits keeps its value") << QByteArray("3000000000") << QByteArray("3000000000");
        QTest::newRow("largest 64-bit") << QByteArray("9223372036854775807") << QByteArray("9223372036854775807");
        // One past the largest signed 64-bit value gives zero, neither wrapped nor clamped.
        QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << QByteArray("00000000");
        QTest::newRow("smallest 64-bit") << QByteArray("-9223372036854775808") << QByteArray("-9223372036854775808");
    }

    void zeroFill()
    {
        QFETCH(QByteArray, count);
        QFETCH(QByteArray, filled);
        QCOMPARE(Q(ZeroFill(count.toStdString())), filled);
    }

    void keywordLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("final break is no line") << u"a\nb\n"_qs << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("no final break") << u"a\nb"_qs << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("pasted CR LF") << u"a\r\nb\r\n"_qs << QStringList{u"a"_qs, u"b"_qs};
        // A break ends a line rather than separating two, so four breaks give four lines. Spaces
        // around a keyword are kept.
        QTest::newRow("empty lines count")
            << u"a\n\n b \n\n"_qs << QStringList{u"a"_qs, QString(), u" b "_qs, QString()};
        QTest::newRow("only a break") << u"\n"_qs << QStringList{QString()};
    }

    void keywordLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const std::vector<QString> got = KeywordLines(text);
        QCOMPARE(QStringList(got.begin(), got.end()), lines);
    }
};

QTEST_GUILESS_MAIN(TestHitCount)
#include "test_hitcount.moc"
