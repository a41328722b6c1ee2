/*
 * Checks that CsvField puts quotes round a field holding a comma or a quote, and returns the other
 * texts tried byte for byte. A small table of pairs shows the rules by example. A sweep over
 * lengths 1 to 40 then builds its own expected text, so that each position is reached.
 */
#include "Cp932Literals.h"
#include "app/CsvFile.h"

#include <QTest>

class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void fields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("plain") << QByteArray("apple") << QByteArray("apple");
        QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
        QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("only a quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
        QTest::newRow("japanese as is") << QByteArray::fromStdString(Sj(u8"東京都の検索件数"))
                                        << QByteArray::fromStdString(Sj(u8"東京都の検索件数"));
    }

    void fields()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, field);
        QCOMPARE(QByteArray::fromStdString(CsvField(text.toStdString())), field);
    }

    // Fields are scanned several bytes at a time: a comma or quote at any
    // position of a field of any length must still be seen.
    void everyPositionOfEveryLength()
    {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (const char special : {',', '"'}) {
                    std::string text(length, 'x');
                    text[at] = special;
                    std::string expected = "\"" + text;
                    // A quote inside a field is doubled. The opening quote has already moved the
                    // text along by one, so text[at] sits at at + 1: length 1 with at 0 gives four
                    // quotes.
                    if (special == '"')
                        expected.insert(at + 1, 1, '"');
                    expected += '"';
                    QCOMPARE(CsvField(text), expected);
                }
            }
            // Bytes next to the two in value never pass for them.
            const std::string near(length, static_cast<char>(length % 2 ? '+' : '-'));
            QCOMPARE(CsvField(near), near);
            // 0xAC is the comma's 0x2C with the top bit set, so a scan that dropped that bit would
            // quote this field.
            const std::string high(length, '\xAC');
            QCOMPARE(CsvField(high), high);
        }
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
