#include "Cp932Literals.h"
#include "IcuCodePage.h"

#include <QTest>

#include <random>

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void leadBytesComeFromTheCodePage()
    {
        for (int b : {0x81, 0x9F, 0xE0, 0xFC})
            QVERIFY2(cp932::IsLeadByte(static_cast<unsigned char>(b)), qPrintable(QString::number(b, 16)));
        // ASCII, half-width katakana and the unused ends are single bytes.
        for (int b : {0x00, 0x41, 0x7F, 0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0xFF})
            QVERIFY2(!cp932::IsLeadByte(static_cast<unsigned char>(b)), qPrintable(QString::number(b, 16)));
        QVERIFY(cp932::IsTrailByte(0x40));
        QVERIFY(cp932::IsTrailByte(0xFC));
        QVERIFY(!cp932::IsTrailByte(0x7F));
        QVERIFY(!cp932::IsTrailByte(0x3C)); // '<' never pairs with a lead byte
    }

    void conversions()
    {
        const std::string nichi = Sj(u8"日");
        QCOMPARE(nichi, Bytes({0x93, 0xFA}));
        QCOMPARE(cp932::ToUtf8(Sj(u8"日本語 ｱｲ abc")), std::string(reinterpret_cast<const char *>(u8"日本語 ｱｲ abc")));
        // What the code page cannot hold becomes '?'.
        QCOMPARE(cp932::FromUtf8(reinterpret_cast<const char *>(u8"a€😀b")), std::string("a??b"));
        // Bytes that are no character decode to U+FFFD, never read past the end.
        QCOMPARE(cp932::ToUtf16(Bytes({'a', 0x81})), std::u16string(u"a\uFFFD"));
        QCOMPARE(cp932::ToUtf16(Bytes({0x81, '<'})), std::u16string(u"\uFFFD<"));
    }

    // The table-driven conversions give exactly what the converter gives.
    void conversionsMatchTheConverter()
    {
        std::string two(2, '\0');
        for (int a = 0; a < 256; ++a) {
            const std::string one(1, static_cast<char>(a));
            QCOMPARE(cp932::ToUtf16(one), icuref::ToUtf16(one));
            two[0] = static_cast<char>(a);
            for (int b = 0; b < 256; ++b) {
                two[1] = static_cast<char>(b);
                const std::u16string got = cp932::ToUtf16(two);
                if (got != icuref::ToUtf16(two))
                    QFAIL(qPrintable(QStringLiteral("decoding %1 %2").arg(a, 0, 16).arg(b, 0, 16)));
                // Two bytes are one character exactly when the marker search
                // takes them as one.
                if ((got.size() == 1) != (cp932::CharLength(two, 0) == 2))
                    QFAIL(qPrintable(QStringLiteral("length of %1 %2").arg(a, 0, 16).arg(b, 0, 16)));
            }
        }
        for (char32_t c = 0; c < 0x10000; ++c) {
            const std::u16string unit(1, static_cast<char16_t>(c));
            if (cp932::FromUtf16(unit) != icuref::FromUtf16(unit))
                QFAIL(qPrintable(QStringLiteral("encoding U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))));
        }

        // Mixed texts: code page bytes, UTF-8 with broken sequences, UTF-16
        // with surrogate pairs and lone surrogates.
        std::mt19937 random(932);
        const std::u16string units = {u'a',   u'Z',   u'<',   u'\r',  u'\n',  0x00A5, 0x203E,
                                      0xFF71, 0x65E5, 0x672C, 0x3042, 0x2460, 0xFFFD, 0x20AC,
                                      0x00AD, 0x200B, 0xD83D, 0xDB40, 0xDE00, 0xDC00, 0xD800};
        const std::string utf8Pieces[] = {"a",
                                          "\xC3\xA9",
                                          "\xE6\x97\xA5",
                                          "\xF0\x9F\x98\x80",
                                          "\x80",
                                          "\xC0",
                                          "\xE6\x97",
                                          "\xED\xA0\x80",
                                          "\xF4\x90\x80\x80",
                                          "\xFF",
                                          "\xEF\xBF\xBD",
                                          "\xC2\xAD",
                                          "\xF3\xA0\x80\x81"};
        for (int round = 0; round < 3000; ++round) {
            std::string bytes(random() % 40, '\0');
            for (char &b : bytes)
                b = static_cast<char>(random() % 2 ? random() % 256 : 0x81 + random() % 0x1F);
            // Runs of markup, which the conversions copy eight bytes at a
            // time, cut off anywhere.
            const std::string markup = "<div class=\"r\"><a href=\"/doc\">";
            if (round % 3 == 0)
                bytes.insert(random() % (bytes.size() + 1), markup.substr(0, random() % (markup.size() + 1)));
            QCOMPARE(cp932::ToUtf16(bytes), icuref::ToUtf16(bytes));
            QCOMPARE(cp932::ToUtf8(bytes), icuref::ToUtf8(bytes));
            QCOMPARE(cp932::FromUtf8(bytes), icuref::FromUtf8(bytes));

            std::string utf8;
            std::u16string wide;
            for (int i = static_cast<int>(random() % 20); i > 0; --i) {
                utf8 += utf8Pieces[random() % std::size(utf8Pieces)];
                wide += units[random() % units.size()];
                if (random() % 4 == 0) {
                    utf8 += markup.substr(random() % markup.size());
                    wide += u"<span>results 1-10</span>";
                }
            }
            QCOMPARE(cp932::FromUtf8(utf8), icuref::FromUtf8(utf8));
            QCOMPARE(cp932::FromUtf16(wide), icuref::FromUtf16(wide));
        }
    }

    void ansiPos_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        auto qb = [](const std::string &s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
        QTest::newRow("plain") << QByteArray("<B>") << QByteArray("ab<B>c<B>") << 3;
        QTest::newRow("absent") << QByteArray("<B>") << QByteArray("abc") << 0;
        QTest::newRow("empty marker") << QByteArray() << QByteArray("abc") << 0;
        QTest::newRow("case-sensitive") << QByteArray("<b>") << QByteArray("<B><b>") << 4;
        // 日本 is 93 FA 96 7B: FA 96 spans the two characters and is no match.
        QTest::newRow("across two characters") << qb(Bytes({0xFA, 0x96})) << qb(Sj(u8"日本")) << 0;
        // ヂ is 83 61: its trail byte is 'a', which only matches after it.
        QTest::newRow("trail byte is ASCII") << QByteArray("a") << qb(Sj(u8"ヂa")) << 3;
        QTest::newRow("japanese marker") << qb(Sj(u8"日本語")) << qb(Sj(u8"<B>日本語</B>")) << 4;
        QTest::newRow("lead byte at end") << qb(Bytes({0x81})) << qb(Bytes({'a', 'b', 0x81})) << 3;
        QTest::newRow("lead before non-trail") << QByteArray("<B>") << qb(Bytes({0x81, '<', 'B', '>'})) << 2;
        // Runs of lead-byte values pair up from the left.
        QTest::newRow("odd run of leads") << QByteArray("a") << qb(Bytes({0x81, 0x81, 0x81, 'a'})) << 0;
        QTest::newRow("even run of leads") << QByteArray("a") << qb(Bytes({'<', 0x81, 0x81, 'a'})) << 4;
        QTest::newRow("NUL bytes") << QByteArray("b") << QByteArray("a\0b", 3) << 3;
    }

    void ansiPos()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        // Guard the fixture: 'a' really is the trail byte of ヂ.
        QCOMPARE(Sj(u8"ヂ"), Bytes({0x83, 0x61}));
        QCOMPARE(static_cast<int>(cp932::AnsiPos(std::string_view(marker.constData(), marker.size()),
                                                 std::string_view(text.constData(), text.size()))),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"
