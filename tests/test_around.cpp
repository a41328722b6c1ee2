// What surrounds a keyword, over HTTP from three sources whose words the
// words pass has cut, against a brute-force reference that cuts the same
// normalised text with the `mecab` command and the same dictionary: every
// list and count, per source; the page, the CSV read back, and the bad
// requests.

#include "CorpusFiles.h"
#include "CsvReadBack.h"
#include "WordsReference.h"
#include "index/IndexSet.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/AroundPage.h"
#include "service/ResultsService.h"
#include "service/ServedIndex.h"
#include "words/SequenceTally.h"
#include "words/WordCutter.h"
#include "words/WordsFile.h"
#include "words/WordsPass.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <random>

using fixture::Path;
using fixture::Write;

namespace {

TIndexProgress Quiet()
{
    TIndexProgress progress;
    progress.advanced = [](long long, long long) {};
    progress.skipped = [](const std::string &, const std::string &) {};
    return progress;
}

// Three sources of a few documents: lines and documents that start and end
// with keywords, overlapping runs, spellings of one word, Latin words and
// digits, a word a spreadsheet would run as a formula.
const std::vector<std::pair<const char *, const char *>> Documents = {
    {"notes/a1.txt", "引っ越しの挨拶に行った。引っ越し業者について調べた。\n引越し業者は安い。"},
    {"notes/a2.txt", "あああいあああ\nあああ\nいあ"},
    {"notes/a3.txt", "東京で引っ越しをした。\nNew York City is big.\n2024年に東京へ。"},
    {"web/b1.txt", "東京都の引っ越し。引っ越しの準備をする。\n準備は大切だ。東京"},
    {"web/b2.txt", "コンピュータの話。コンピューターは便利。\nメモ =sum(a1) 東京"},
    {"web/b3.txt", "食べた。食べる。食べない。\n出来る、できる、出来た。"},
    {"wiki/c1.txt", "東京は日本の首都である。東京タワーは東京にある。"},
    {"wiki/c2.txt", "大阪と東京と名古屋。2024年と2025年。abc abcd ABC。"},
    {"wiki/c3.txt", "について、に関して、について。\n的な話、具体的な話。\n引っ越し"},
};

const std::vector<std::string> Keywords = {
    "引っ越し", "引っ越", "越し",         "東京", "東京都", "京",   "あ",       "ああ",     "あああ", "い",     "業者",
    "準備",     "挨拶",   "。",           "の",   "は",     "に",   "年",       "2024",     "2024年", "20",     "new",
    "york",     "city",   "abc",          "a",    "的",     "的な", "について", "に関して", "食べ",   "食べた", "出来",
    "できる",   "ＡＢＣ", "コンピュータ", "大阪", "タワー", "メモ", "首都"};

// A list of the service's answer as text → counts per source.
std::map<std::string, std::vector<long long>> Rows(const nlohmann::json &list)
{
    std::map<std::string, std::vector<long long>> rows;
    for (const nlohmann::json &row : list)
        rows[row["text"].get<std::string>()] = row["sources"].get<std::vector<long long>>();
    return rows;
}

std::map<std::string, std::vector<long long>> Expected(const nlohmann::json &table)
{
    std::map<std::string, std::vector<long long>> rows;
    for (const auto &[text, counts] : table.items())
        rows[text] = counts.get<std::vector<long long>>();
    return rows;
}

QString Shown(const std::map<std::string, std::vector<long long>> &rows)
{
    QString shown;
    for (const auto &[text, counts] : rows) {
        shown += QString::fromStdString(text) + u':';
        for (const long long c : counts)
            shown += QString::number(c) + u',';
        shown += u' ';
    }
    return shown;
}

} // namespace

class TestAround : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!HasUniDic())
            QFAIL("UniDic is not installed (apt install unidic-mecab)");
        QStandardPaths::setTestModeEnabled(true);
        for (const auto &[name, text] : Documents)
            Write(scratch_.filePath(QString::fromUtf8(name)), text);
        for (const char *source : {"notes", "web", "wiki"})
            sources_.push_back(Path(scratch_.filePath(QString::fromUtf8(source))));
        db_ = Path(scratch_.filePath(u"index"_qs));
        UpdateIndex(db_, sources_, Quiet());
        // A pass stopped part way keeps nothing half cut; the next one
        // cuts every shard. Both as on two cores, where each shard's lemma
        // index is made after its cutting.
        QVERIFY(!CutWords(
            db_, [](const TWordsProgress &progress) { return progress.doneDocuments == 0; }, 2));
        QVERIFY(!WordsKept(db_));
        for (const auto &entry : std::filesystem::recursive_directory_iterator(db_))
            QVERIFY2(entry.path().filename() != "words.part" && entry.path().filename() != "words",
                     entry.path().c_str());
        long long told = 0;
        QVERIFY(CutWords(
            db_,
            [&told](const TWordsProgress &progress) {
                told = progress.doneDocuments;
                return true;
            },
            2));
        QCOMPARE(told, static_cast<long long>(Documents.size()));
        QVERIFY(WordsKept(db_));
        // A second pass finds nothing left to cut.
        QVERIFY(CutWords(db_, [](const TWordsProgress &progress) { return progress.totalDocuments == 0; }));

        QString failed;
        expected_ = fixture::WordsReference(QStringLiteral(HITTALLY_AROUND_REFERENCE), Keywords, sources_, failed);
        QVERIFY2(!expected_.is_null(), qPrintable(failed));

        served_ = std::make_unique<TServedIndex>(db_);
        key_ = LoadOrMakeOwnerKey();
        service_ = std::make_unique<TResultsService>(SearchIn(*served_), key_);
        port_ = service_->Start();
        QVERIFY(port_ > 0);
    }

    void cleanupTestCase() { service_.reset(); }

    // Every keyword, each length of words and of characters: the lists
    // and the occurrences per source are the reference's, and the
    // occurrences are the string count's.
    void everyListIsExact()
    {
        httplib::Client client("127.0.0.1", port_);
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        for (const std::string &keyword : Keywords) {
            const nlohmann::json &want = expected_["keywords"][keyword];
            for (const auto &[unit, most] : {std::pair<std::string, int>{"words", 3}, {"chars", 4}})
                for (int n = 1; n <= most; ++n) {
                    const auto got =
                        client.Get("/around?q=" + httplib::detail::encode_query_param(keyword) + "&unit=" + unit +
                                       "&n=" + std::to_string(n) + "&min=1&limit=100000&format=json",
                                   owner);
                    QVERIFY(got && got->status == 200);
                    const nlohmann::json answer = nlohmann::json::parse(got->body);
                    const QString where = QString::fromStdString(keyword) + u' ' + QString::fromStdString(unit) + u' ' +
                                          QString::number(n);
                    QVERIFY2(answer["whole"].get<bool>(), qPrintable(where));
                    std::vector<long long> occurrences;
                    for (const nlohmann::json &source : answer["sources"])
                        occurrences.push_back(source["occurrences"].get<long long>());
                    QCOMPARE(occurrences, want["occurrences"].get<std::vector<long long>>());
                    for (const char *list : {"following", "preceding"}) {
                        const auto rows = Rows(answer[list]);
                        const auto wanted = Expected(want[unit][std::to_string(n)][list]);
                        QVERIFY2(rows == wanted, qPrintable(where + u' ' + QString::fromUtf8(list) + u"\n got  "_qs +
                                                            Shown(rows) + u"\n want "_qs + Shown(wanted)));
                    }
                    if (unit == "words" && n == 1)
                        CheckCollocates(keyword, answer, want);
                }
            // Every occurrence the lists read is one the string count counts.
            long long all = 0;
            for (const long long c : want["occurrences"].get<std::vector<long long>>())
                all += c;
            QCOMPARE(served_->Counts(keyword).occurrences, all);
        }
    }

    // The page shows what it read and escapes it; rows link to their own
    // results page and go to the comparison; the CSV, read back by Python's
    // csv module, is the JSON's list with formula cells as text.
    void thePageAndTheTable()
    {
        httplib::Client client("127.0.0.1", port_);
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        QCOMPARE(client.Get("/around?q=%E6%9D%B1%E4%BA%AC")->status, 403);
        const auto page = client.Get("/around?q=%E3%83%A1%E3%83%A2&min=1", owner);
        QVERIFY(page && page->status == 200);
        const QString html = QString::fromStdString(page->body);
        QVERIFY(html.contains(u"<h1>メモ の前後の語</h1>"_qs));
        QVERIFY(html.contains(u"<a href=\"/hws/search?q=%E3%83%A1%E3%83%A2%3D\">=</a>"_qs));
        QVERIFY(html.contains(u"<input type=\"checkbox\" name=\"k\" value=\"メモ=\">"_qs));
        QVERIFY(html.contains(u"<form action=\"/compare\" method=\"get\""_qs));
        const auto markup = client.Get("/around?q=%3Cb%3E", owner);
        QVERIFY(markup && markup->status == 200);
        QVERIFY(markup->body.find("<h1>&lt;b&gt; の前後の語</h1>") != std::string::npos);
        QVERIFY(markup->body.find("<b> の") == std::string::npos);

        // Ticked rows come to the comparison as one list.
        const auto compared = client.Get("/compare?k=%E6%9D%B1%E4%BA%AC&k=%E5%A4%A7%E9%98%AA&format=json", owner);
        QVERIFY(compared && compared->status == 200);
        const nlohmann::json rows = nlohmann::json::parse(compared->body)["keywords"];
        QCOMPARE(rows.size(), std::size_t(2));

        const auto csv = client.Get("/around?q=%E3%83%A1%E3%83%A2&list=following&format=csv", owner);
        QVERIFY(csv && csv->status == 200);
        QCOMPARE(csv->get_header_value("Content-Type"), std::string("text/csv; charset=UTF-8"));
        QVERIFY(csv->body.rfind("\xEF\xBB\xBF", 0) == 0);
        const nlohmann::json read = fixture::CsvReadBack(csv->body);
        QVERIFY(read.is_array());
        QCOMPARE(read[0].get<std::vector<std::string>>(),
                 (std::vector<std::string>{"後", "キーワード", "すべて", "notes", "web", "wiki"}));
        QCOMPARE(read.size(), std::size_t(2));
        QCOMPARE(read[1].get<std::vector<std::string>>(),
                 (std::vector<std::string>{"'=", "メモ=", "1", "0", "1", "0"}));
    }

    // A document's lines, the results page's and the export sorted by a
    // word of the context:
    // in c1, 東京 is followed by は, タワー and に, and preceded by nothing,
    // 。 and は.
    void linesSortedByContext()
    {
        httplib::Client client("127.0.0.1", port_);
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        const long long id = served_->Search("首都", 0).first.at(0).id;
        const auto afters = [](const std::string &page) {
            std::vector<std::string> found;
            const std::string cell = "<td class=\"after\">";
            for (std::size_t at = page.find(cell); at != std::string::npos; at = page.find(cell, at + 1))
                found.push_back(page.substr(at + cell.size(), page.find('<', at + cell.size()) - at - cell.size()));
            return found;
        };
        const std::string doc = "/doc?id=" + std::to_string(id) + "&q=%E6%9D%B1%E4%BA%AC";
        const auto byRight = client.Get(doc + "&sort=R1", owner);
        QVERIFY(byRight && byRight->status == 200);
        QCOMPARE(afters(byRight->body),
                 (std::vector<std::string>{"にある。", "は日本の首都である。東京タワーは東京にある。",
                                           "タワーは東京にある。"}));
        QVERIFY(byRight->body.find("<b>右1</b>") != std::string::npos);
        const auto byLeft = client.Get(doc + "&sort=L1", owner);
        QVERIFY(byLeft && byLeft->status == 200);
        QCOMPARE(afters(byLeft->body), (std::vector<std::string>{"は日本の首都である。東京タワーは東京にある。",
                                                                 "タワーは東京にある。", "にある。"}));
        QCOMPARE(client.Get(doc + "&sort=R4", owner)->status, 400);

        // The export sorted holds the same lines, c1's in the sorted order.
        const auto lines = [&](const std::string &sort) {
            const auto got = client.Get("/export?q=%E6%9D%B1%E4%BA%AC&format=tsv" + sort, owner);
            std::vector<std::string> found;
            for (std::size_t at = 0; got && at < got->body.size();) {
                const std::size_t end = got->body.find("\r\n", at);
                found.push_back(got->body.substr(at, end - at));
                at = end + 2;
            }
            return found;
        };
        std::vector<std::string> plain = lines("");
        std::vector<std::string> sorted = lines("&sort=R1");
        QCOMPARE(sorted.size(), plain.size());
        QCOMPARE(plain.size(), std::size_t(10)); // the header and 9 places
        std::vector<std::size_t> inC1;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i].find("日本の首都") != std::string::npos ||
                sorted[i].find("タワーは東京") != std::string::npos)
                inC1.push_back(i);
        QCOMPARE(inC1.size(), std::size_t(3));
        QVERIFY(sorted[inC1[0]].find("\t東京\tにある。") != std::string::npos);
        QVERIFY(sorted[inC1[2]].find("\t東京\tタワーは") != std::string::npos);
        // The results page's lines sorted are the export's, in its order
        // (the page's lines and the export's end at their own lengths).
        const auto starts = [](const std::vector<std::string> &texts) {
            QStringList started;
            for (const std::string &text : texts)
                started << QString::fromStdString(text).left(4);
            return started;
        };
        std::vector<std::string> exportedAfters;
        for (std::size_t i = 1; i < sorted.size(); ++i)
            exportedAfters.push_back(sorted[i].substr(sorted[i].rfind('\t') + 1));
        const auto page = client.Get("/hws/search?q=%E6%9D%B1%E4%BA%AC&sort=R1", owner);
        QVERIFY(page && page->status == 200);
        QVERIFY(page->body.find("<b>右1</b>") != std::string::npos);
        QCOMPARE(starts(afters(page->body)), starts(exportedAfters));
        QCOMPARE(client.Get("/hws/search?q=%E6%9D%B1%E4%BA%AC&sort=R0", owner)->status, 400);
        std::sort(plain.begin(), plain.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, plain);
        QCOMPARE(client.Get("/export?q=%E6%9D%B1%E4%BA%AC&sort=X1", owner)->status, 400);
        // Limited, the lines it keeps are sorted and the last says how many
        // it left out.
        const std::vector<std::string> limited = lines("&sort=L1&limit=4");
        QCOMPARE(limited.size(), std::size_t(6));
        QVERIFY(limited.back().rfind("上限の 4 行で止めました。残りの 5 行は書き出していません。", 0) == 0);
    }

    // Bad requests are refused in words; a keyword of several terms and a
    // source whose words are not cut yet are said.
    void whatCannotBeCounted_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("four words") << u"q=a&n=4"_qs << 400 << u"n（語数）は 1 から 3 です。"_qs;
        QTest::newRow("five characters") << u"q=a&unit=chars&n=5"_qs << 400 << u"n（文字数）は 1 から 4 です。"_qs;
        QTest::newRow("no window") << u"q=a&window=0"_qs << 400 << u"window（共起の範囲）は 1 から 10 語です。"_qs;
        QTest::newRow("not a number") << u"q=a&min=five"_qs << 400 << u"min（最低回数）は 1 以上の整数です。"_qs;
        QTest::newRow("a sign") << u"q=a&limit=-1"_qs << 400 << u"limit（行数）は 1 から 100000 です。"_qs;
        QTest::newRow("an unknown unit") << u"q=a&unit=lines"_qs << 400
                                         << u"unit は words（語）か chars（文字）です。"_qs;
        QTest::newRow("no keyword") << u"q=%20"_qs << 400 << QString();
        QTest::newRow("two terms") << u"q=%E6%9D%B1%E4%BA%AC%20%E5%A4%A7%E9%98%AA"_qs << 200
                                   << u"前後の語は、語が一つのキーワードについて数えます。"_qs;
    }

    void whatCannotBeCounted()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, said);
        httplib::Client client("127.0.0.1", port_);
        const auto got = client.Get("/around?" + query.toStdString(), {{OwnerKeyHeader, key_}});
        QVERIFY(got);
        QCOMPARE(got->status, status);
        QVERIFY(QString::fromStdString(got->body).contains(said));
    }

    // A tally that goes to files past a few rows counts as one held in
    // memory, and as a plain map does.
    void aTallyOnDiskCountsTheSame()
    {
        std::mt19937 random(39);
        TSequenceTally small(3, 100);
        TSequenceTally large(3);
        std::map<TSequenceTally::TKey, std::vector<long long>> brute;
        for (int i = 0; i < 20000; ++i) {
            // Skewed, so that some sequences are common and many rare.
            const auto id = [&] { return static_cast<std::uint32_t>(random() % (1 + random() % 60)); };
            const TSequenceTally::TKey key{id(), id(), random() % 4 ? 7U : id()};
            const std::size_t source = random() % 3;
            small.Add(key, source);
            large.Add(key, source);
            auto &counts = brute[key];
            counts.resize(3, 0);
            ++counts[source];
        }
        std::size_t rowsSmall = 0;
        std::size_t rowsLarge = 0;
        const auto fromFiles = small.Most(50, rowsSmall);
        const auto inMemory = large.Most(50, rowsLarge);
        QCOMPARE(rowsSmall, brute.size());
        QCOMPARE(rowsLarge, brute.size());
        QCOMPARE(fromFiles.size(), std::size_t(50));
        for (std::size_t r = 0; r < fromFiles.size(); ++r) {
            QVERIFY(fromFiles[r].key == inMemory[r].key);
            QVERIFY(fromFiles[r].counts == brute[fromFiles[r].key]);
            QCOMPARE(inMemory[r].counts, fromFiles[r].counts);
            if (r > 0)
                QVERIFY(fromFiles[r - 1].total >= fromFiles[r].total);
        }
        // Nothing of the tally is missed past the first rows.
        long long least = fromFiles.back().total;
        for (const auto &entry : brute)
            if (std::find_if(fromFiles.begin(), fromFiles.end(),
                             [&entry](const auto &row) { return row.key == entry.first; }) == fromFiles.end())
                QVERIFY(entry.second[0] + entry.second[1] + entry.second[2] <= least);
    }

    // Past its time the counting stops and the page says how far it got;
    // without the dictionary, the page says how to add it.
    void whatTheCountingCouldNotDo()
    {
        TWordsShelf shelf;
        TAroundAsked asked;
        asked.keyword = "東京";
        const TAroundResult late = CountAround(served_->MatchesByShard("東京"), asked,
                                               std::chrono::steady_clock::now() - std::chrono::seconds(1), shelf);
        QVERIFY(!late.whole);
        TAroundQuery query;
        query.asked = asked;
        QVERIFY(QString::fromStdString(AroundPage(query, late, {}, {}))
                    .contains(u"時間がかかりすぎるため、出現 0 回（文書 0 件）まで数えたところで打ち切りました。"_qs));

        TAroundResult none;
        none.withoutWords = {"/home/a/docs"};
        TAroundState state;
        state.dictionary = false;
        const QString page = QString::fromStdString(AroundPage(query, none, state, {}));
        QVERIFY(page.contains(u"docs の語はまだ読み取られていないため、数えていません。"
                              "語を読み取るには UniDic を入れてください: <code>apt install unidic-mecab</code>"_qs));
        // With the dictionary, the words follow, or the sources window cuts
        // them for a source kept without.
        state.dictionary = true;
        QVERIFY(QString::fromStdString(AroundPage(query, none, state, {}))
                    .contains(u"docs の語はまだ読み取られていないため、数えていません。語の読み取りが終わると数えます。"
                              "語を読み取らずに置いた検索対象は、検索対象の画面の「語を読み取る」で読み取ります。"_qs));
    }

    void aSourceWithoutWordsIsNamed()
    {
        QTemporaryDir scratch;
        Write(scratch.filePath(u"new/n.txt"_qs), "東京の話");
        std::vector<std::string> sources = sources_;
        sources.push_back(Path(scratch.filePath(u"new"_qs)));
        const std::string db = Path(scratch.filePath(u"index"_qs));
        // The three sources' words are cut, the new one's not.
        UpdateIndex(db, sources_, Quiet());
        QVERIFY(CutWords(db, [](const TWordsProgress &) { return true; }));
        UpdateIndex(db, sources, Quiet());
        QVERIFY(!WordsKept(db));
        TServedIndex served(db);
        TResultsService service(SearchIn(served), key_);
        httplib::Client client("127.0.0.1", service.Start());
        const auto got = client.Get("/around?q=%E6%9D%B1%E4%BA%AC&format=json", {{OwnerKeyHeader, key_}});
        QVERIFY(got && got->status == 200);
        const nlohmann::json answer = nlohmann::json::parse(got->body);
        QVERIFY(answer["without_words"] == nlohmann::json::array({sources.back()}));
        QCOMPARE(answer["sources"].size(), std::size_t(3));
        QCOMPARE(answer["occurrences"].get<long long>(),
                 expected_["keywords"]["東京"]["occurrences"][0].get<long long>() +
                     expected_["keywords"]["東京"]["occurrences"][1].get<long long>() +
                     expected_["keywords"]["東京"]["occurrences"][2].get<long long>());
    }

private:
    void CheckCollocates(const std::string &keyword, const nlohmann::json &answer, const nlohmann::json &want)
    {
        std::map<std::string, nlohmann::json> got;
        for (const nlohmann::json &word : answer["collocates"])
            got[word["word"].get<std::string>()] = word;
        QCOMPARE(got.size(), want["collocates"].size());
        for (const auto &[word, figures] : want["collocates"].items()) {
            std::string where = keyword;
            where += ": ";
            where += word;
            QVERIFY2(got.count(word), where.c_str());
            const nlohmann::json &mine = got[word];
            QVERIFY2(mine["sources_together"] == figures["together"], where.c_str());
            QVERIFY2(mine["sources_corpus"] == figures["corpus"], where.c_str());
            QVERIFY(std::abs(mine["logdice"].get<double>() - figures["logdice"].get<double>()) < 1e-9);
            QVERIFY(std::abs(mine["mi"].get<double>() - figures["mi"].get<double>()) < 1e-9);
        }
    }

    QTemporaryDir scratch_;
    std::vector<std::string> sources_;
    std::string db_;
    nlohmann::json expected_;
    std::unique_ptr<TServedIndex> served_;
    std::string key_;
    std::unique_ptr<TResultsService> service_;
    int port_ = 0;
};

QTEST_GUILESS_MAIN(TestAround)
#include "test_around.moc"
