// Comparing a list of keywords: what a list gives, the table's order, and
// over HTTP the page with its charts and the tables to download, counted
// in each source as by brute force.
#include "CorpusFiles.h"
#include "CsvReadBack.h"
#include "ReferenceSearch.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/pages/ComparePage.h"
#include "service/pages/CompareRequest.h"
#include "service/pages/Pages.h"
#include "service/search/ServedIndex.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

using fixture::Path;
using fixture::Write;

// Both callbacks get bodies that do nothing, so an index update can report its progress and the
// files it skips without the test having to handle either.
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
    // Each source's total is 100 documents and 10,000 characters, so rates per million are easy to
    // work out: 3 documents give 30000.0, 7 occurrences give 700.0.
    TCompareRow row{keyword, {}, {}};
    row.result.count = count;
    row.result.documents = 100;
    row.result.occurrences = occurrences;
    // A negative count stands for occurrences not known. The characters are then -1 too, so no
    // rate can be made from them.
    row.result.characters = occurrences < 0 ? -1 : 10000;
    // The only source repeats the totals, so a table made from this row shows the same figures
    // twice, first for all sources and then for "/s".
    row.result.sources = {{"/s", count, 100, occurrences, row.result.characters}};
    return row;
}

// The cells of the page's table, row by row, as text: the separators taken
// out of the figures, and "—" (not known) as nothing.
QList<QStringList> TableCells(const QString &page)
{
    QList<QStringList> rows;
    // Takes what lies between the opening tag and the next closing one. A page without the table
    // gives an empty text and so no rows, which the callers notice by the number of rows they
    // expect.
    const QString table = page.section(u"<table class=\"compare\">"_qs, 1).section(u"</table>"_qs, 0, 0);
    // Matches a row only where a plain <td> directly follows <tr>. The dot does not match a line
    // break, so a row has to stand on one line of the page.
    static const QRegularExpression row(u"<tr><td>(.*?)</tr>"_qs);
    static const QRegularExpression cell(u"<td[^>]*>(.*?)</td>"_qs);
    // A keyword's cell links to the page of what surrounds it.
    static const QRegularExpression around(u" <a class=\"around\" href=\"[^\"]*\">前後の語</a>"_qs);
    for (auto r = row.globalMatch(table); r.hasNext();) {
        QStringList cells;
        // The row pattern has consumed the first <td>, so it is put back here. Without it the
        // keyword's cell would not match and each figure would move one place to the left.
        for (auto c = cell.globalMatch(u"<td>"_qs + r.next().captured(1)); c.hasNext();) {
            QString text = c.next().captured(1).remove(around);
            text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
            // The ampersand is restored last. Done earlier, "&amp;lt;" would turn into "&lt;" and
            // then into "<", though the keyword's text was "&lt;".
            text.replace(u"&#39;"_qs, u"'"_qs).replace(u"&amp;"_qs, u"&"_qs);
            // The first cell is the keyword, whose own commas and dashes must stay. In the cells
            // after it "1,234" becomes "1234" and a dash becomes an empty text, the form the CSV
            // has.
            if (cells.size() > 0)
                text.remove(u',').replace(u"—"_qs, QString());
            cells << text;
        }
        rows << cells;
    }
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the test
// of the same name. The early tests call the list, request, sorting and table functions directly.
// The two HTTP tests build an index in a temporary folder, serve it on a local port and check what
// a client receives.
class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void aListGivesItsKeywords_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("note");
        // The first of two equal lines keeps its place, and a line of spaces alone counts as
        // blank. The spaces around 京都 stay, so lines are not trimmed, while the carriage return
        // before a line break is dropped.
        QTest::newRow("lines, blank ones and repeats left out")
            << u"東京\r\n\n 京都 \n東京\n  \nls -l"_qs << QStringList{u"東京"_qs, u" 京都 "_qs, u"ls -l"_qs}
            << QString();
        // 1,001 letters of one byte each are one byte over the limit. Only that line is left out:
        // "a" is still compared, and the note quotes the start of the long line.
        QTest::newRow("a line too long, named by its start")
            << u"a\n"_qs + QString(1001, u'x') << QStringList{u"a"_qs}
            << u"1,000 バイトを超える 1 行を除きました: 「xxxxxxxxxxxxxxxxxxxx…」。"_qs;
        QTest::newRow("nothing") << QString() << QStringList{} << QString();
    }

    void aListGivesItsKeywords()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, keywords);
        QFETCH(QString, note);
        // Filled by the call in the loop's range, which runs once before the first keyword is
        // visited.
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
        // The number makes each line different, so none is dropped as a repeat and the cut alone
        // decides what remains.
        for (int i = 0; i < 100000; ++i)
            list += "語" + std::to_string(i) + "\n";
        std::string note;
        const std::vector<std::string> keywords = ComparedKeywords(list, note);
        QCOMPARE(keywords.size(), MaxComparedKeywords);
        // Numbering starts at 0, so the 1,000th keyword is 語999 and the first one left out is
        // 語1000.
        QCOMPARE(keywords.back(), std::string("語999"));
        const QString said = QString::fromStdString(note);
        QVERIFY(said.startsWith(u"比べるのは最初の 1,000 語までです。除いた 99,000 語: 「語1000」「語1001」"_qs));
        QVERIFY(said.endsWith(u"「語99999」。"_qs));
        // Each keyword left out stands in its own brackets, so counting the opening ones shows
        // that all 100,000 - 1,000 = 99,000 are named and the note itself is not shortened.
        QCOMPARE(said.count(u'「'), 99000);
    }

    // A form's fields however they come: urlencoded or multipart, in the
    // charset the form says (in its type or a _charset_ field) or its bytes
    // are in; a JSON list; a body in no form read is said to be.
    void aRequestGivesItsList_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("multipart");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("refused");
        const QByteArray form = "application/x-www-form-urlencoded";
        // The escaped %0D%0A arrives as a line break inside the list, and a plus sign as a space.
        QTest::newRow("urlencoded UTF-8") << form << QByteArray("k=%E6%9D%B1%E4%BA%AC%0D%0Aa+b&format=csv") << false
                                          << u"東京\r\na b"_qs << u"csv"_qs << false;
        QTest::newRow("urlencoded, charset in the type") << form + "; charset=Shift_JIS" << QByteArray("k=%93%8C%8B%9E")
                                                         << false << u"東京"_qs << QString() << false;
        QTest::newRow("urlencoded, _charset_ field")
            << form << QByteArray("_charset_=EUC-JP&k=%C5%EC%B5%FE") << false << u"東京"_qs << QString() << false;
        // The first byte, 93, cannot begin a character in UTF-8, so the bytes themselves rule that
        // charset out. In "%8Ds" the plain letter s is the second byte of 行: the escapes have to
        // be undone over the whole value before its charset is decoded.
        QTest::newRow("urlencoded, Shift_JIS bytes said nowhere")
            << form << QByteArray("k=%93%8C%8B%9E%82%C9%8Ds%82%AD") << false << u"東京に行く"_qs << QString() << false;
        // A percent sign not followed by two hexadecimal digits is ordinary text, while the plus
        // between the two parts is still read as a space.
        QTest::newRow("a broken escape kept")
            << form << QByteArray("k=100%+%zz%4") << false << u"100% %zz%4"_qs << QString() << false;
        QTest::newRow("multipart") << QByteArray("multipart/form-data") << QByteArray("東京\n大阪") << true
                                   << u"東京\n大阪"_qs << u"tsv"_qs << false;
        // Keywords from a JSON list are joined with a line break after each. The break inside
        // "a\nb" becomes a space, or that one keyword would be split into two.
        QTest::newRow("JSON list, a line break in a keyword")
            << QByteArray("application/json") << QByteArray(R"({"keywords":["東京","a\nb"],"format":"json"})") << false
            << u"東京\na b\n"_qs << u"json"_qs << false;
        // A text under "k" is taken as the list itself, so here the line break does separate two
        // keywords.
        QTest::newRow("JSON text") << QByteArray("application/json; charset=utf-8") << QByteArray(R"({"k":"x\ny"})")
                                   << false << u"x\ny"_qs << QString() << false;
        QTest::newRow("JSON, not a list of texts")
            << QByteArray("application/json") << QByteArray(R"({"keywords":[1]})") << false << QString() << QString()
            << true;
        QTest::newRow("JSON broken") << QByteArray("application/json") << QByteArray("{\"k\":") << false << QString()
                                     << QString() << true;
        // The second "k" stands after 100,000 other fields. The list is still just "a", which
        // shows that reading stopped before reaching it.
        QTest::newRow("fields past the most a form has are not read")
            << form << QByteArray("k=a") + QByteArray("&x=").repeated(100000) + "&k=b" << false << u"a"_qs << QString()
            << false;
        QTest::newRow("a body in no form read")
            << QByteArray("text/xml") << QByteArray("<k/>") << false << QString() << QString() << true;
    }

    void aRequestGivesItsList()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, multipart);
        QFETCH(QString, list);
        QFETCH(QString, format);
        QFETCH(bool, refused);
        std::vector<TFormPart> parts;
        if (multipart)
            parts = {{"k", "", body.toStdString()}, {"format", "text/plain", "tsv"}};
        // The first argument holds the fields already known from the address. With format=html
        // among them, each row also shows whether the body's own format takes precedence.
        const TCompareAsked asked = ReadCompareRequest({{"format", "html"}}, contentType.toStdString(),
                                                       multipart ? std::string() : body.toStdString(), parts);
        QCOMPARE(!asked.error.empty(), refused);
        // A refused request is checked by its error alone, since its fields need not hold a list.
        if (refused)
            return;
        QCOMPARE(QString::fromStdString(asked.fields.at("k")), list);
        const auto it = asked.fields.find("format");
        // A row with an empty format is one whose body names none, and the address's html must
        // then remain.
        QCOMPARE(QString::fromStdString(it->second), format.isEmpty() ? u"html"_qs : format);
    }

    // By any column: figures the largest first (reversed, the smallest),
    // unknown figures last either way, ties in the list's order; keywords
    // in the order of their text.
    void rowsSortByAnyColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("order");
        // Column -1 stands for no sorting and leaves the rows as they were given.
        QTest::newRow("as listed") << -1 << false << u"c b a d"_qs;
        QTest::newRow("keyword") << 0 << false << u"a b c d"_qs;
        QTest::newRow("keyword reversed") << 0 << true << u"d c b a"_qs;
        // The documents are b 9, a 3, d 3 and c 1. a comes before d because it is listed first.
        QTest::newRow("documents") << 1 << false << u"b a d c"_qs;
        // Not the previous order read backwards: c 1, a 3, d 3, b 9 still has a before d, so
        // reversing must not turn ties around.
        QTest::newRow("documents reversed") << 1 << true << u"c a d b"_qs;
        QTest::newRow("occurrences, one not known") << 3 << false << u"a b c d"_qs;
        // The known counts rise, c 2, b 5, a 7, and d, whose count is -1, stays last instead of
        // coming first as the smallest number.
        QTest::newRow("occurrences reversed") << 3 << true << u"c b a d"_qs;
        // Column 0 is the keyword, 1 to 4 are the figures of all sources and 5 to 8 those of "/s".
        // Column 8 is therefore that source's rate: c 200, b 500, a 700, d not known.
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
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        QVERIFY(csv.rfind("\xEF\xBB\xBF", 0) == 0);
        // The leading quote is added to the keyword, the double quotes inside are doubled, and the
        // whole cell is quoted. The four figures then appear twice, for all sources and for the
        // single one.
        QVERIFY(csv.find("\r\n\"'=HYPERLINK(\"\"x\"\")\",3,30000.0,7,700.0,3,30000.0,7,700.0\r\n") !=
                std::string::npos);
        // Occurrences not known leave both the count and its rate empty, while the document
        // figures beside them are still written.
        QVERIFY(csv.find("\r\n\"a,b\",1,10000.0,,,1,10000.0,,\r\n") != std::string::npos);
        const std::string tsv = CompareTable(comparison, '\t', {});
        // The first bytes are the header's own text, so the table with tabs has no byte order
        // mark.
        QVERIFY(tsv.rfind("キーワード\tすべて 文書\t", 0) == 0);
        // The tab inside the keyword becomes a space, because it would otherwise begin a new cell
        // and shift the figures after it.
        QVERIFY(tsv.find("\r\n'@x y\t0\t0.0\t0\t0.0\t") != std::string::npos);
    }

    // Over HTTP, from the indexes of three sources: each keyword's figures
    // as by brute force in each source; the CSV, read back by Python's csv
    // module, is the page's table; markup in keywords stays text on the
    // page and in its charts; only the owner is answered.
    void comparedOverHttp()
    {
        // Declared first and so destroyed last: the folder holding the index is removed only after
        // the objects that use it are gone.
        QTemporaryDir scratch;
        std::vector<std::vector<std::u32string>> texts(3);
        // Writes a document to disk for the index and keeps its normalized text for the
        // brute-force count. The source number must agree with the file's folder, as 0 is notes, 1
        // is web and 2 is wiki.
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
        TServedIndex served(db);
        const std::string key = LoadOrMakeOwnerKey();
        TPageContext pages(SearchIn(served));
        // Declared after the index and the pages, so it is destroyed before them and cannot
        // outlive what its answers are made from.
        TResultsService service(key);
        ServePages(service, pages);
        const int port = service.Start();
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers owner{{OwnerKeyHeader, key}};
        // The keywords cover one word that begins another, markup, a text that looks like a
        // formula, and two terms separated by a space.
        const std::string list = "コンピュータ\nコンピューター\n<b>計算機</b>\n=1+1\nコンピュータ 科学\n";
        // The list has to be encoded: the plus in "=1+1" would otherwise arrive as a space.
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
        // コンピュータ stands by itself in 4 web and 3 wiki documents, fewer than the 8 with コンピューター. It
        // comes last because it is also found inside that longer word, which makes 15.
        QCOMPARE(cells.last().first(), u"コンピュータ"_qs);
        // Notes, web, wiki: sources in the order of their paths, as texts.
        const std::vector<std::string> keywords = {"コンピュータ", "コンピューター", "<b>計算機</b>", "=1+1",
                                                   "コンピュータ 科学"};
        // The rows come sorted, not in the list's order, so each is checked by the keyword it
        // shows and not by its position.
        for (const QStringList &row : cells) {
            const std::string keyword = row.first().toStdString();
            QVERIFY(std::find(keywords.begin(), keywords.end(), keyword) != keywords.end());
            const std::vector<std::string> terms = KeywordTerms(keyword);
            for (std::size_t s = 0; s < 3; ++s) {
                // The keyword takes cell 0 and the totals the next Measures cells, so source s
                // begins at 1 + (s + 1) * Measures. Occurrences stand two cells after documents.
                const QString &documents = row.at(1 + static_cast<int>(s + 1) * Measures);
                const QString &occurrences = row.at(3 + static_cast<int>(s + 1) * Measures);
                QCOMPARE(documents.toLongLong(), reference::Count(texts[s], terms));
                // Occurrences are counted for a keyword of one term only. For コンピュータ 科学 the cell
                // is expected to be empty, though its documents are counted.
                QCOMPARE(occurrences,
                         terms.size() == 1 ? QString::number(reference::Occurrences(texts[s], terms[0])) : QString());
            }
        }

        // Asked with the same sorting as the page, so that the two tables can be compared row by
        // row.
        const auto csv = asked("&sorted=r1&format=csv");
        QVERIFY(csv && csv->status == 200);
        QCOMPARE(csv->get_header_value("Content-Type"), std::string("text/csv; charset=UTF-8"));
        // Skipping leaves the test here, so the checks below, those of the JSON answer included,
        // run only where the Python reference does.
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
        const nlohmann::json read = fixture::CsvReadBack(csv->body);
        QVERIFY(read.is_array());
        QCOMPARE(read.size(), std::size_t(6));
        QCOMPARE(QString::fromStdString(read[0][0].get<std::string>()), u"キーワード"_qs);
        for (std::size_t r = 1; r < read.size(); ++r) {
            QStringList row;
            for (const auto &cell : read[r])
                row << QString::fromStdString(cell.get<std::string>());
            // The page shows the keyword without the quote that the CSV puts before a formula, so
            // it is taken off before comparing.
            if (row.first().startsWith(u'\''))
                row.first().remove(0, 1); // written as text, not as a formula
            QCOMPARE(row, cells.at(static_cast<qsizetype>(r - 1)));
        }
        // Either form is valid CSV for this cell, with or without quotes around it. What matters
        // is the quote before the equals sign.
        QVERIFY(csv->body.find("\"'=1+1\"") != std::string::npos || csv->body.find("'=1+1,") != std::string::npos);

        // No sorting is asked for, so the keywords come in the list's order and can be checked by
        // index: 0 is コンピュータ and 4 is the one of two terms.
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

    // A whole list of 1,000 Japanese keywords (some 34 KB as a form posts
    // it) gives 1,000 rows, posted urlencoded, as multipart or as JSON; a
    // 1,001st is named as left out; what the service cannot take is
    // refused in words, with the limit.
    void wholeListsOverHttp()
    {
        QTemporaryDir scratch;
        // Holds the list's first keyword, あア市, and also かカ市, which is number 729 (729 % 80 = 9,
        // 729 / 80 = 9). The others occur nowhere and must still get their rows.
        Write(scratch.filePath(u"docs/a.txt"_qs), "あア市とかカ市");
        const std::string db = Path(scratch.filePath(u"index"_qs));
        UpdateIndex(db, {Path(scratch.filePath(u"docs"_qs))}, Quiet());
        TServedIndex served(db);
        const std::string key = LoadOrMakeOwnerKey();
        TPageContext pages(SearchIn(served));
        TResultsService service(key);
        ServePages(service, pages);
        httplib::Client client("127.0.0.1", service.Start());
        const httplib::Headers owner{{OwnerKeyHeader, key}};

        std::vector<std::string> keywords;
        std::string list;
        // The remainder picks the first character and the quotient the second, so no two keywords
        // are equal and none is dropped as a repeat. The last, number 1000, uses offsets 40 and
        // 12.
        for (int i = 0; i < 1001; ++i) {
            const char32_t kana[] = {static_cast<char32_t>(0x3042 + i % 80), static_cast<char32_t>(0x30A2 + i / 80),
                                     U'市'};
            keywords.push_back(QString::fromUcs4(kana, 3).toStdString());
            list += keywords.back() + "\n";
        }
        // Cuts off the last keyword and its line break, leaving exactly 1,000 lines.
        const std::string thousand = list.substr(0, list.size() - keywords.back().size() - 1);
        // A failed request counts as 0 rows, so the comparison fails with a readable number
        // instead of the parser throwing on an error page.
        const auto rows = [](const httplib::Result &answer) {
            return answer && answer->status == 200 ? nlohmann::json::parse(answer->body)["keywords"].size()
                                                   : std::size_t(0);
        };
        const std::string form = "k=" + httplib::detail::encode_query_param(thousand);
        // A keyword is 9 bytes, or 27 characters once escaped, and its line break takes 3 more.
        // 1,000 lines with "k=" make 30,002.
        QVERIFY(form.size() > 30000);
        QCOMPARE(rows(client.Post("/compare?format=json", owner, form, "application/x-www-form-urlencoded")),
                 std::size_t(1000));
        const httplib::MultipartFormDataItems items{{"k", thousand, "", ""}, {"format", "json", "", ""}};
        QCOMPARE(rows(client.Post("/compare", owner, items)), std::size_t(1000));
        // Sends all 1,001 keywords, unlike the two requests before it, so this answer has to carry
        // the note as well as the 1,000 rows.
        nlohmann::json asked{{"keywords", keywords}, {"format", "json"}};
        const auto json = client.Post("/compare", owner, asked.dump(), "application/json");
        QCOMPARE(rows(json), std::size_t(1000));
        const auto answer = nlohmann::json::parse(json->body);
        QVERIFY(answer["note"].get<std::string>().find("除いた 1 語: 「" + keywords.back() + "」") !=
                std::string::npos);
        QCOMPARE(answer["keywords"][0]["documents"].get<long long>(), 1LL);

        // The page of the whole list, and its note.
        const auto page = client.Post("/compare", owner, "k=" + httplib::detail::encode_query_param(list),
                                      "application/x-www-form-urlencoded");
        QVERIFY(page && page->status == 200);
        QCOMPARE(TableCells(QString::fromStdString(page->body)).size(), 1000);
        QVERIFY(page->body.find("除いた 1 語: 「" + keywords.back() + "」") != std::string::npos);

        // Refused in words: an address over the library's limit, a body in
        // no form read.
        const auto longGet = client.Get("/compare?k=" + std::string(TResultsService::MaxRequestAddress, 'a'), owner);
        QVERIFY(longGet);
        QCOMPARE(longGet->status, 414);
        QVERIFY(longGet->body.find("アドレスが長すぎます") != std::string::npos);
        const auto broken = client.Post("/compare", owner, "{", "application/json");
        QVERIFY(broken && broken->status == 400);
        QVERIFY(broken->body.find("送られた内容を読めませんでした") != std::string::npos);
        // One byte more than the limit. The size is answered with 413 although the body is not
        // valid JSON either, which would give 400.
        const auto huge =
            client.Post("/compare", owner, std::string(TResultsService::MaxRequestBody + 1, 'a'), "application/json");
        QVERIFY(huge && huge->status == 413);
        QVERIFY(huge->body.find("16 MB まで") != std::string::npos);
    }
};

// Makes a main function that needs no display. The .moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCompare)
#include "test_compare.moc"
