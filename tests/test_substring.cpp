/*
 * Checks how text is cut at a marker and how a keyword is encoded for a query, byte by byte and
 * mostly on Shift_JIS text. Each test function runs once per row of the _data function with the
 * same name, and no row depends on another. Texts travel as QByteArray rather than QString, so
 * that broken characters and NULs reach the comparison unchanged. What runs through the cases is
 * that a second byte of a character must not be taken for a character of its own.
 */
#include "Cp932Literals.h"
#include "text/SubHTML.h"
#include "text/SubString.h"

#include <QTest>

class TestSubString : public QObject {
    Q_OBJECT
private slots:
    void textAfter_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first of two") << QByteArray("<B>") << QByteArray("x<B>1<B>2") << QByteArray("1<B>2");
        QTest::newRow("at the end") << QByteArray("<B>") << QByteArray("abc<B>") << QByteArray("");
        // Without the marker the whole text comes back, where CutBefore gives an empty result.
        QTest::newRow("absent") << QByteArray("<B>") << QByteArray("abc") << QByteArray("abc");
        // 日本 is 93 FA 96 7B in Shift_JIS, so the marker FA 96 is found at offset 1 by a plain byte
        // search. It straddles two characters there and must not match.
        QTest::newRow("across characters") << Q(Bytes({0xFA, 0x96})) << Q(Sj(u8"日本")) << Q(Sj(u8"日本"));
        // The text ends in a lead byte with no second byte; it is returned as it is, with nothing
        // read past the end.
        QTest::newRow("lead byte at end") << QByteArray("x") << Q(Bytes({'x', 0x81})) << Q(Bytes({0x81}));
        const std::string marker = Sj(u8"に一致する<B>日本語</B>のページ");
        QTest::newRow("results marker") << Q(marker) << Q(Sj(u8"前") + marker + Sj(u8"約 <B>1,234</B> 件"))
                                        << Q(Sj(u8"約 <B>1,234</B> 件"));
    }

    void textAfter()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(Q(TextAfter(S(marker), S(text))), expected);
    }

    void cutBefore_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("middle") << QByteArray("</B>") << QByteArray("1,234</B> x</B>") << QByteArray("1,234")
                                << QByteArray(" x</B>");
        QTest::newRow("at position 1") << QByteArray("</B>") << QByteArray("</B>tail") << QByteArray("")
                                       << QByteArray("tail");
        // An empty result alone does not mean absent, since a marker at the very start gives one
        // too. The rest tells them apart: here the source is untouched.
        QTest::newRow("absent") << QByteArray("</B>") << QByteArray("1,234") << QByteArray("") << QByteArray("1,234");
        // ヂ is 83 61, and 61 is also the letter a. The match must be the real a at offset 2, not
        // the second byte at offset 1.
        QTest::newRow("not on a trail byte") << QByteArray("a") << Q(Sj(u8"ヂaヂ")) << Q(Sj(u8"ヂ")) << Q(Sj(u8"ヂ"));
    }

    void cutBefore()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, rest);
        std::string source = S(text);
        // CutBefore shortens source in place, so it must run before the rest is compared.
        QCOMPARE(Q(CutBefore(S(marker), source)), result);
        QCOMPARE(Q(source), rest);
    }

    void encodeQuery_data()
    {
        QTest::addColumn<QByteArray>("keyword");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii with spaces") << QByteArray("hello world = 1") << QByteArray("hello world = 1");
        QTest::newRow("nichi") << Q(Sj(u8"日")) << QByteArray("%E6%97%A5");
        QTest::newRow("mixed") << Q(Sj(u8"Qt 日本")) << QByteArray("Qt %E6%97%A5%E6%9C%AC");
        QTest::newRow("cyrillic") << Q(Sj(u8"Ж")) << QByteArray("%D0%96");
        QTest::newRow("greek") << Q(Sj(u8"α")) << QByteArray("%CE%B1");
        // A half-width katakana is the single byte B1 and goes out raw, unlike the two-byte
        // characters, which become UTF-8.
        QTest::newRow("half-width katakana raw") << Q(Sj(u8"ｱ")) << Q(Bytes({0xB1}));
        // These four would change the query string if left bare.
        QTest::newRow("C++") << QByteArray("C++") << QByteArray("C%2B%2B");
        QTest::newRow("C#") << QByteArray("C#") << QByteArray("C%23");
        QTest::newRow("AT&T") << QByteArray("AT&T") << QByteArray("AT%26T");
        QTest::newRow("percent") << QByteArray("100%") << QByteArray("100%25");
        // Broken characters become U+FFFD; the byte after a bad lead stays itself.
        QTest::newRow("lead at end") << Q(Bytes({'a', 0x81})) << QByteArray("a%EF%BF%BD");
        // An ampersand cannot be a second byte, so the lead alone becomes U+FFFD and the ampersand
        // is still encoded instead of being swallowed.
        QTest::newRow("lead before non-trail") << Q(Bytes({0x81, '&', 'x'})) << QByteArray("%EF%BF%BD%26x");
        // The length 3 is needed, as a plain C string would end at the NUL.
        QTest::newRow("NUL passes") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    }

    void encodeQuery()
    {
        QFETCH(QByteArray, keyword);
        QFETCH(QByteArray, expected);
        QCOMPARE(Q(EncodeQuery(S(keyword))), expected);
    }
};

QTEST_GUILESS_MAIN(TestSubString)
#include "test_substring.moc"
