// The text box that keeps its text while hidden: what it reads back must be
// exactly what a shown box reads back, before and after it is shown.
#include "platform/Memo.h"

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
    }
};

QTEST_MAIN(TestMemo)
#include "test_memo.moc"
