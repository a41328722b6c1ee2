// Every place a keyword occurs, as a table to download: written a part at
// a time up to a limit, and over HTTP a line for each occurrence in the
// indexes, as by brute force.
#include "CorpusFiles.h"
#include "ReferenceSearch.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/http/TableCell.h"
#include "service/pages/ConcordanceExport.h"
#include "service/pages/Pages.h"
#include "service/search/ServedIndex.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

using fixture::Path;
using fixture::Write;

// A corpus of documents documents in one source, each with two lines; the
// first document's title and line hold what a spreadsheet would run.
TCorpusSearch Documents(long long documents, int *listings)
{
    TCorpusSearch corpus;
    corpus.search = [](const std::string &, long long) { return TSearchResult{}; };
    corpus.listing = [documents, listings](const std::string &, long long start, std::size_t limit) {
        ++*listings;
        TSearchResult result;
        result.count = documents;
        result.sources = {{"/corpus", documents, documents}};
        for (long long id = start; id < documents && result.first.size() < limit; ++id)
            result.first.push_back({id,
                                    id == 0 ? "=cmd|'/c calc'!A0" : "題" + std::to_string(id),
                                    "/corpus/" + std::to_string(id) + ".txt",
                                    {}});
        return result;
    };
    corpus.document = [](long long id, const std::string &) {
        TDocumentView view;
        view.id = id;
        view.concordance.lines = {{id == 0 ? "@SUM(1)" : "前", "語", "後,\"引用\""}, {"前\t二", "語", "後"}};
        return std::optional<TDocumentView>(view);
    };
    corpus.counts = [documents](const std::string &) {
        TSearchResult result;
        result.count = documents;
        result.occurrences = 2 * documents;
        return result;
    };
    return corpus;
}

std::string All(TConcordanceExport &lines, const TCorpusSearch &corpus, int *parts = nullptr)
{
    std::string all;
    for (std::string part; !(part = lines.Next(corpus)).empty();) {
        all += part;
        if (parts)
            ++*parts;
    }
    return all;
}

TIndexProgress Quiet()
{
    TIndexProgress progress;
    progress.advanced = [](long long, long long) {};
    progress.skipped = [](const std::string &, const std::string &) {};
    return progress;
}

} // namespace

class TestConcordanceExport : public QObject {
    Q_OBJECT

private slots:
    // What every table to download writes in a cell: a formula as text, a
    // number (a negative logDice among them) as the number it is.
    void cells_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("tsv");
        QTest::newRow("negative decimal") << QByteArray("-0.49") << QByteArray("-0.49") << QByteArray("-0.49");
        QTest::newRow("negative whole") << QByteArray("-12") << QByteArray("-12") << QByteArray("-12");
        QTest::newRow("plain") << QByteArray("3.5") << QByteArray("3.5") << QByteArray("3.5");
        QTest::newRow("a minus alone") << QByteArray("-") << QByteArray("'-") << QByteArray("'-");
        QTest::newRow("a formula after a minus") << QByteArray("-1+1") << QByteArray("'-1+1") << QByteArray("'-1+1");
        QTest::newRow("no digits after the point") << QByteArray("-1.") << QByteArray("'-1.") << QByteArray("'-1.");
        QTest::newRow("two points") << QByteArray("-1.2.3") << QByteArray("'-1.2.3") << QByteArray("'-1.2.3");
        QTest::newRow("an exponent") << QByteArray("-1e5") << QByteArray("'-1e5") << QByteArray("'-1e5");
        QTest::newRow("plus") << QByteArray("+1") << QByteArray("'+1") << QByteArray("'+1");
        QTest::newRow("a separator") << QByteArray("-1,5") << QByteArray("\"'-1,5\"") << QByteArray("'-1,5");
        QTest::newRow("equals") << QByteArray("=1") << QByteArray("'=1") << QByteArray("'=1");
    }

    void cells()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, tsv);
        QCOMPARE(QByteArray::fromStdString(TableCell(text.toStdString(), ',')), csv);
        QCOMPARE(QByteArray::fromStdString(TableCell(text.toStdString(), '\t')), tsv);
    }

    // CSV with a byte order mark, quoted where it must be, cells that a
    // spreadsheet would run written as text; TSV with no tab inside a cell.
    void linesAsTables()
    {
        int listings = 0;
        const TCorpusSearch corpus = Documents(2, &listings);
        TConcordanceExport csv("語", ',', 100, {{}, {{"/corpus", "青空文庫"}}});
        QCOMPARE(All(csv, corpus), std::string("\xEF\xBB\xBF"
                                               "検索対象,題名,前,一致,後\r\n"
                                               "青空文庫,'=cmd|'/c calc'!A0,'@SUM(1),語,\"後,\"\"引用\"\"\"\r\n"
                                               "青空文庫,'=cmd|'/c calc'!A0,前\t二,語,後\r\n"
                                               "青空文庫,題1,前,語,\"後,\"\"引用\"\"\"\r\n"
                                               "青空文庫,題1,前\t二,語,後\r\n"));
        TConcordanceExport tsv("語", '\t', 100, {});
        const std::string table = All(tsv, corpus);
        QVERIFY(table.rfind("検索対象\t題名\t前\t一致\t後\r\ncorpus\t'=cmd|'/c calc'!A0\t'@SUM(1)\t", 0) == 0);
        QVERIFY(table.find("\t前 二\t語\t後\r\n") != std::string::npos);
    }

    // Many documents are listed a part at a time, and the lines sent a
    // part at a time as they are made; the limit ends the table however
    // many there are, and its last line says how many it left out.
    void partsAndTheLimit()
    {
        int listings = 0;
        const TCorpusSearch corpus = Documents(45, &listings);
        TConcordanceExport all("語", '\t', 1000, {});
        int parts = 0;
        const std::string table = All(all, corpus, &parts);
        QCOMPARE(std::count(table.begin(), table.end(), '\n'), 1 + 90);
        QCOMPARE(parts, 1);
        QCOMPARE(listings, 3);

        parts = 0;
        TConcordanceExport many("語", '\t', 5000, {});
        const std::string lines = All(many, Documents(2000, &listings), &parts);
        QCOMPARE(std::count(lines.begin(), lines.end(), '\n'), 1 + 4000);
        QCOMPARE(parts, 2);
        listings = 0;
        TConcordanceExport few("語", '\t', 5, {});
        const std::string cut = All(few, Documents(1000000, &listings));
        QCOMPARE(std::count(cut.begin(), cut.end(), '\n'), 1 + 5 + 1);
        QVERIFY(cut.ends_with("上限の 5 行で止めました。残りの 1,999,995 行は書き出していません。\t\t\t\t\r\n"));
        QCOMPARE(listings, 1);
    }

    // Over HTTP from the index of two sources: a line for each place the
    // keyword occurs, up to the limit asked; no keyword, no table; only the
    // owner is answered.
    void exportedOverHttp()
    {
        QTemporaryDir scratch;
        std::vector<std::u32string> texts;
        const auto add = [&](const QString &name, const std::string &text) {
            Write(scratch.filePath(name), text);
            texts.push_back(reference::Normalized(text));
        };
        for (int i = 0; i < 30; ++i)
            add(QStringLiteral("a/%1.txt").arg(i), i % 2 ? "猫と猫。犬と猫" : "犬だけ");
        add(u"b/1.txt"_qs, "猫");
        // A document with 5,000 places, and one of 5 MB with places past
        // its first 2 MB and across the windows it is read in.
        std::string many;
        for (int i = 0; i < 5000; ++i)
            many += "猫と";
        add(u"b/many.txt"_qs, many);
        std::string longText;
        while (longText.size() < 5 * 1024 * 1024)
            longText +=
                std::string(TOccurrenceReader::WindowBytes - 4, 'x') + " 猫猫 の話 " + std::to_string(longText.size());
        add(u"b/long.txt"_qs, longText + "猫");
        const std::string db = Path(scratch.filePath(u"index"_qs));
        UpdateIndex(db, {Path(scratch.filePath(u"a"_qs)), Path(scratch.filePath(u"b"_qs))}, Quiet());
        TServedIndex served(db);
        const std::string key = LoadOrMakeOwnerKey();
        TPageContext pages(SearchIn(served));
        TResultsService service(key);
        ServePages(service, pages);
        httplib::Client client("127.0.0.1", service.Start());
        const httplib::Headers owner{{OwnerKeyHeader, key}};

        const auto lines = [&](const std::string &query) -> long long {
            const auto answer = client.Get(("/export?" + query).c_str(), owner);
            return answer && answer->status == 200 ? std::count(answer->body.begin(), answer->body.end(), '\n') - 1
                                                   : -1;
        };
        const long long occurrences = reference::Occurrences(texts, "猫");
        QVERIFY(occurrences > 5000 + 2 * 5);
        QCOMPARE(lines("q=%E7%8C%AB&limit=1000000"), occurrences);
        QCOMPARE(lines("q=%E7%8C%AB&format=csv&limit=7"), 7LL + 1);
        const auto limited = client.Get("/export?q=%E7%8C%AB&format=csv&limit=7", owner);
        QVERIFY(limited->body.ends_with("\r\n\"上限の 7 行で止めました。残りの " +
                                        QLocale(QLocale::English).toString(occurrences - 7).toStdString() +
                                        " 行は書き出していません。\",,,,\r\n"));
        const auto csv = client.Get("/export?q=%E7%8C%AB&format=csv", owner);
        QCOMPARE(csv->get_header_value("Content-Type"), std::string("text/csv; charset=UTF-8"));
        QVERIFY(csv->body.find("\r\nb,1.txt,,猫,\r\n") != std::string::npos);
        QCOMPARE(client.Get("/export?q=%20", owner)->status, 400);
        QCOMPARE(client.Get("/export", owner)->status, 400);
        QCOMPARE(client.Get("/export?q=%E7%8C%AB")->status, 403);
    }
};

QTEST_GUILESS_MAIN(TestConcordanceExport)
#include "test_concordanceexport.moc"
