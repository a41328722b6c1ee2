#include "Cp932Literals.h"

#include <QTest>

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
