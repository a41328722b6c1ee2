// The text box that keeps its text while hidden: what it reads back must be
// exactly what a shown box reads back, before and after it is shown.
#include "platform/Memo.h"
#include "platform/QtText.h"

#include <QTest>

class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsAShownBoxDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one line") << u"<HTML><B>1,234</B>"_qs;
        QTest::newRow("LF, final LF") << u"a\nb\n"_qs;
        QTest::newRow("CR LF") << u"a\r\nb\r\n\r\nc"_qs;
        QTest::newRow("lone CR") << u"a\rb\r"_qs;
        QTest::newRow("CR CR LF") << u"a\r\r\nb"_qs;
        QTest::newRow("separators") << u"a\u2028b\u2029c"_qs;
        QTest::newRow("no-break space") << u"a\u00A0b"_qs;
        QTest::newRow("Japanese") << u"に一致する<B>日本語</B>のページ\r\n約"_qs;
        QTest::newRow("frame marks") << u"a\uFDD0b\uFDD1c"_qs;
        QTest::newRow("tab, NUL") << u"a\tb"_qs + QChar(0) + u"c"_qs;
    }

    void readsBackAsAShownBoxDoes()
    {
        QFETCH(QString, text);
        QPlainTextEdit reference;
        reference.setPlainText(text);

        TMemo memo;
        memo.SetText(text);
        QCOMPARE(memo.Text(), reference.toPlainText());
        // Shown, the document holds the text and reads back the same.
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QCOMPARE(memo.toPlainText(), reference.toPlainText());
        QCOMPARE(memo.Text(), reference.toPlainText());
    }

    // Text given in the code page reads back as the shown box reads back
    // its conversion, in Unicode and in the code page alike.
    void codePageTextReadsBackAsAShownBoxDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("Japanese, CR LF") << QByteArray::fromStdString(
            FromQString(u"に一致する<B>日本語</B>\r\n約\r\r\nx\r"_qs));
        QTest::newRow("tab and form feed") << QByteArray("a\tb\fc");
        QTest::newRow("half-width katakana") << QByteArray("\xB6\xDD\xC2");
        // ∵ from the NEC row converts back as 81 E6.
        QTest::newRow("a character that converts back otherwise") << QByteArray("\x87\x9A\r\n");
        QTest::newRow("bytes that are no character") << QByteArray("a\x80\xA0\xFD"
                                                                   "b");
        QTest::newRow("a lead byte at the end") << QByteArray("a\r\x82");
        QTest::newRow("a NUL") << QByteArray("a\0b", 3);
    }

    void codePageTextReadsBackAsAShownBoxDoes()
    {
        QFETCH(QByteArray, bytes);
        const std::string text = bytes.toStdString();
        QPlainTextEdit reference;
        reference.setPlainText(ToQString(text));

        TMemo memo;
        memo.SetCodePageText(text);
        QCOMPARE(memo.Text(), reference.toPlainText());
        QCOMPARE(memo.CodePageText(), FromQString(reference.toPlainText()));
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QCOMPARE(memo.toPlainText(), reference.toPlainText());
        QCOMPARE(memo.CodePageText(), FromQString(reference.toPlainText()));
    }

    void theLastTextWins()
    {
        TMemo memo;
        memo.SetText(u"first"_qs);
        memo.SetText(u"second"_qs);
        QCOMPARE(memo.Text(), u"second"_qs);
        // Text put into the document directly replaces what was set before.
        memo.setPlainText(u"direct"_qs);
        QCOMPARE(memo.Text(), u"direct"_qs);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QCOMPARE(memo.toPlainText(), u"direct"_qs);
        // While shown, the text goes straight into the document.
        memo.SetText(u"shown"_qs);
        QCOMPARE(memo.toPlainText(), u"shown"_qs);
        memo.hide();
        memo.SetText(u"hidden again"_qs);
        QCOMPARE(memo.Text(), u"hidden again"_qs);
        memo.show();
        QCOMPARE(memo.toPlainText(), u"hidden again"_qs);
        // Text in the code page and in Unicode take each other's place.
        memo.hide();
        memo.SetCodePageText("bytes");
        memo.SetText(u"unicode"_qs);
        QCOMPARE(memo.CodePageText(), std::string("unicode"));
        memo.SetCodePageText("bytes");
        QCOMPARE(memo.Text(), u"bytes"_qs);
        memo.setPlainText(u"typed"_qs);
        QCOMPARE(memo.CodePageText(), std::string("typed"));
    }
};

QTEST_MAIN(TestMemo)
#include "test_memo.moc"
