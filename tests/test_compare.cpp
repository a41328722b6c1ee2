// Comparing a list of keywords: what a list gives, the table's order, and
// over HTTP the page with its charts and the tables to download, counted
// in each source as by brute force.
#include "CorpusFiles.h"
#include "ReferenceSearch.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/ComparePage.h"
#include "service/ResultsService.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

using fixture::Path;
using fixture::Write;

TIndexProgress Quiet()
{
    TIndexProgress progress;
    progress.advanced = [](long long, long long) {};
    progress.skipped = [](const std::string &, const std::string &) {};
    return progress;
}

// A row with one source's figures.
TCompareRow Row(const std::string &keyword, long long count, long long occurrences)
{
    TCompareRow row{keyword, {}};
    row.result.count = count;
    row.result.documents = 100;
    row.result.occurrences = occurrences;
    row.result.characters = occurrences < 0 ? -1 : 10000;
    row.result.sources = {{"/s", count, 100, occurrences, row.result.characters}};
    return row;
}

// The cells of the page's table, row by row, as text: the separators taken
// out of the figures, and "—" (not known) as nothing.
QList<QStringList> TableCells(const QString &page)
{
    QList<QStringList> rows;
    const QString table = page.section(u"<table class=\"compare\">"_qs, 1).section(u"</table>"_qs, 0, 0);
    static const QRegularExpression row(u"<tr><td>(.*?)</tr>"_qs);
    static const QRegularExpression cell(u"<td[^>]*>(.*?)</td>"_qs);
    for (auto r = row.globalMatch(table); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(u"<td>"_qs + r.next().captured(1)); c.hasNext();) {
            QString text = c.next().captured(1);
            text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
            text.replace(u"&#39;"_qs, u"'"_qs).replace(u"&amp;"_qs, u"&"_qs);
            if (cells.size() > 0)
                text.remove(u',').replace(u"—"_qs, QString());
            cells << text;
        }
        rows << cells;
    }
    return rows;
}

} // namespace

class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void aListGivesItsKeywords_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("note");
        QTest::newRow("lines, blank ones and repeats left out")
            << u"東京\r\n\n 京都 \n東京\n  \nls -l"_qs << QStringList{u"東京"_qs, u" 京都 "_qs, u"ls -l"_qs}
            << QString();
        QTest::newRow("a line too long") << u"a\n"_qs + QString(1001, u'x') << QStringList{u"a"_qs}
                                         << u"1,000 バイトを超える行 1 行は除きました。"_qs;
        QTest::newRow("nothing") << QString() << QStringList{} << QString();
    }

    void aListGivesItsKeywords()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, keywords);
        QFETCH(QString, note);
        std::string said;
        QStringList found;
        for (const std::string &keyword : ComparedKeywords(list.toStdString(), said))
            found << QString::fromStdString(keyword);
        QCOMPARE(found, keywords);
        QCOMPARE(QString::fromStdString(said), note);
    }

    // A list of 100,000 lines is cut to the first keywords, in bounded
    // time, and says so.
    void aLongListIsCut()
    {
        std::string list;
        for (int i = 0; i < 100000; ++i)
            list += "語" + std::to_string(i) + "\n";
        std::string note;
        const std::vector<std::string> keywords = ComparedKeywords(list, note);
        QCOMPARE(keywords.size(), MaxComparedKeywords);
        QCOMPARE(keywords.back(), std::string("語999"));
        QCOMPARE(QString::fromStdString(note),
                 u"比べるのは最初の 1,000 語までです（残りの 99,000 語は除きました）。"_qs);
    }

    // By any column: figures the largest first (reversed, the smallest),
    // unknown figures last either way, ties in the list's order; keywords
    // in the order of their text.
    void rowsSortByAnyColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("order");
        QTest::newRow("as listed") << -1 << false << u"c b a d"_qs;
        QTest::newRow("keyword") << 0 << false << u"a b c d"_qs;
        QTest::newRow("keyword reversed") << 0 << true << u"d c b a"_qs;
        QTest::newRow("documents") << 1 << false << u"b a d c"_qs;
        QTest::newRow("documents reversed") << 1 << true << u"c a d b"_qs;
        QTest::newRow("occurrences, one not known") << 3 << false << u"a b c d"_qs;
        QTest::newRow("occurrences reversed") << 3 << true << u"c b a d"_qs;
        QTest::newRow("a source's occurrences per million") << 8 << true << u"c b a d"_qs;
    }

    void rowsSortByAnyColumn()
    {
        QFETCH(int, column);
        QFETCH(bool, reversed);
        QFETCH(QString, order);
        TComparison comparison{{"/s"}, {Row("c", 1, 2), Row("b", 9, 5), Row("a", 3, 7), Row("d", 3, -1)}};
        SortComparison(comparison, column, reversed);
        QStringList keywords;
        for (const TCompareRow &row : comparison.rows)
            keywords << QString::fromStdString(row.keyword);
        QCOMPARE(keywords.join(u' '), order);
    }

    // The tables to download: CSV with a byte order mark, quoted where it
    // must be; a cell a spreadsheet would run as a formula starts with a
    // quote, in CSV and in TSV.
    void tablesToDownload()
    {
        TComparison comparison{{"/s"}, {Row("=HYPERLINK(\"x\")", 3, 7), Row("a,b", 1, -1), Row("@x\ty", 0, 0)}};
        const std::string csv = CompareTable(comparison, ',', {});
        QVERIFY(csv.rfind("\xEF\xBB\xBF", 0) == 0);
        QVERIFY(csv.find("\r\n\"'=HYPERLINK(\"\"x\"\")\",3,30000.0,7,700.0,3,30000.0,7,700.0\r\n") !=
                std::string::npos);
        QVERIFY(csv.find("\r\n\"a,b\",1,10000.0,,,1,10000.0,,\r\n") != std::string::npos);
        const std::string tsv = CompareTable(comparison, '\t', {});
        QVERIFY(tsv.rfind("キーワード\tすべて 文書\t", 0) == 0);
        QVERIFY(tsv.find("\r\n'@x y\t0\t0.0\t0\t0.0\t") != std::string::npos);
    }

    // Over HTTP, from the indexes of three sources: each keyword's figures
    // as by brute force in each source; the CSV, read back by Python's csv
    // module, is the page's table; markup in keywords stays text on the
    // page and in its charts; only the owner is answered.
    void comparedOverHttp()
    {
        QTemporaryDir scratch;
        std::vector<std::vector<std::u32string>> texts(3);
        const auto add = [&](int source, const QString &name, const std::string &text) {
            Write(scratch.filePath(name), text);
            texts[static_cast<std::size_t>(source)].push_back(reference::Normalized(text));
        };
        for (int i = 0; i < 12; ++i)
            add(1, QStringLiteral("web/p%1.txt").arg(i), i % 3 ? "コンピューターの話。コンピューター" : "コンピュータ");
        for (int i = 0; i < 7; ++i)
            add(2, QStringLiteral("wiki/a%1.txt").arg(i), i % 2 ? "コンピュータ科学とコンピュータ" : "<b>計算機</b>");
        add(0, u"notes/n.txt"_qs, "=1+1 のメモ");
        const std::vector<std::string> sources = {
            Path(scratch.filePath(u"notes"_qs)), Path(scratch.filePath(u"web"_qs)), Path(scratch.filePath(u"wiki"_qs))};
        const std::string db = Path(scratch.filePath(u"index"_qs));
        UpdateIndex(db, sources, Quiet());
        auto set = TIndexSet::Open(db);
        const std::string key = LoadOrMakeOwnerKey();
        TResultsService service(SearchIn(*set), key);
        const int port = service.Start();
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers owner{{OwnerKeyHeader, key}};
        const std::string list = "コンピュータ\nコンピューター\n<b>計算機</b>\n=1+1\nコンピュータ 科学\n";
        const auto asked = [&](const std::string &more) {
            return client.Post("/compare", owner, "k=" + httplib::detail::encode_query_param(list) + more,
                               "application/x-www-form-urlencoded");
        };

        QCOMPARE(client.Post("/compare", "k=a", "application/x-www-form-urlencoded")->status, 403);
        // A body larger than any list is refused before it is read.
        const auto huge = client.Post("/compare", owner, "k=" + std::string(TResultsService::MaxRequestBody, 'a'),
                                      "application/x-www-form-urlencoded");
        QVERIFY(huge);
        QCOMPARE(huge->status, 413);
        const auto page = asked("&sorted=r1");
        QVERIFY(page && page->status == 200);
        const QString html = QString::fromStdString(page->body);
        QVERIFY(!html.contains(u"<b>計算機"_qs));
        QVERIFY(html.contains(u"&lt;b&gt;計算機&lt;/b&gt;</text>"_qs)); // in a chart
        QCOMPARE(html.count(u"<svg "_qs), 4);
        const QList<QStringList> cells = TableCells(html);
        QCOMPARE(cells.size(), 5);
        // Sorted by all sources' documents, the fewest first.
        QCOMPARE(cells.first().first(), u"=1+1"_qs);
        QCOMPARE(cells.last().first(), u"コンピュータ"_qs);
        // Notes, web, wiki: sources in the order of their paths, as texts.
        const std::vector<std::string> keywords = {"コンピュータ", "コンピューター", "<b>計算機</b>", "=1+1",
                                                   "コンピュータ 科学"};
        for (const QStringList &row : cells) {
            const std::string keyword = row.first().toStdString();
            QVERIFY(std::find(keywords.begin(), keywords.end(), keyword) != keywords.end());
            const std::vector<std::string> terms = KeywordTerms(keyword);
            for (std::size_t s = 0; s < 3; ++s) {
                const QString &documents = row.at(1 + static_cast<int>(s + 1) * Measures);
                const QString &occurrences = row.at(3 + static_cast<int>(s + 1) * Measures);
                QCOMPARE(documents.toLongLong(), reference::Count(texts[s], terms));
                QCOMPARE(occurrences,
                         terms.size() == 1 ? QString::number(reference::Occurrences(texts[s], terms[0])) : QString());
            }
        }

        const auto csv = asked("&sorted=r1&format=csv");
        QVERIFY(csv && csv->status == 200);
        QCOMPARE(csv->get_header_value("Content-Type"), std::string("text/csv; charset=UTF-8"));
        QTemporaryDir downloads;
        Write(downloads.filePath(u"compare.csv"_qs), csv->body);
        QProcess python;
        python.start(u"python3"_qs, {u"-c"_qs,
                                     u"import csv, json, sys\n"
                                     "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))"_qs,
                                     downloads.filePath(u"compare.csv"_qs)});
        QVERIFY(python.waitForFinished(30000) && python.exitCode() == 0);
        const auto read = nlohmann::json::parse(python.readAllStandardOutput().toStdString());
        QCOMPARE(read.size(), std::size_t(6));
        QCOMPARE(QString::fromStdString(read[0][0].get<std::string>()), u"キーワード"_qs);
        for (std::size_t r = 1; r < read.size(); ++r) {
            QStringList row;
            for (const auto &cell : read[r])
                row << QString::fromStdString(cell.get<std::string>());
            if (row.first().startsWith(u'\''))
                row.first().remove(0, 1); // written as text, not as a formula
            QCOMPARE(row, cells.at(static_cast<qsizetype>(r - 1)));
        }
        QVERIFY(csv->body.find("\"'=1+1\"") != std::string::npos || csv->body.find("'=1+1,") != std::string::npos);

        const auto json = asked("&format=json");
        const auto answer = nlohmann::json::parse(json->body);
        QCOMPARE(answer["keywords"].size(), std::size_t(5));
        QCOMPARE(answer["keywords"][0]["keyword"].get<std::string>(), std::string("コンピュータ"));
        QCOMPARE(answer["keywords"][0]["occurrences"].get<long long>(),
                 reference::Occurrences(texts[0], "コンピュータ") + reference::Occurrences(texts[1], "コンピュータ") +
                     reference::Occurrences(texts[2], "コンピュータ"));
        QVERIFY(answer["keywords"][4]["occurrences"].is_null());
        QCOMPARE(answer["keywords"][0]["sources"][2]["path"].get<std::string>(), sources[2]);
    }
};

QTEST_GUILESS_MAIN(TestCompare)
#include "test_compare.moc"
