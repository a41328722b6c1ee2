// What surrounds a keyword, over HTTP from three sources whose words the
// words pass has cut, against a brute-force reference that cuts the same
// normalised text with the `mecab` command and the same dictionary: every
// list and count, per source; the page, the CSV read back, and the bad
// requests.

#include "CorpusFiles.h"
#include "CsvReadBack.h"
#include "HandWords.h"
#include "TestUniDic.h"
#include "WordsReference.h"
#include "index/IndexSet.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/http/HtmlEscape.h"
#include "service/pages/AroundPage.h"
#include "service/pages/LemmaPage.h"
#include "service/pages/Pages.h"
#include "service/search/ServedIndex.h"
#include "system/InstalledData.h"
#include "system/PathText.h"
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
#include <set>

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
        if (!HasUniDic(fixture::TestUniDicFolder()))
            QFAIL(("no UniDic in " + fixture::TestUniDicFolder() + " (apt install unidic-mecab)").c_str());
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
            db_, [](const TWordsProgress &progress) { return progress.doneDocuments == 0; }, 2,
            fixture::TestUniDicFolder()));
        QVERIFY(!WordsKept(db_));
        for (const auto &entry : std::filesystem::recursive_directory_iterator(db_))
            QVERIFY2(entry.path().filename() != "words.part" && entry.path().filename() != "words",
                     PathText(entry.path()).c_str());
        long long told = 0;
        QVERIFY(CutWords(
            db_,
            [&told](const TWordsProgress &progress) {
                told = progress.doneDocuments;
                return true;
            },
            2, fixture::TestUniDicFolder()));
        QCOMPARE(told, static_cast<long long>(Documents.size()));
        QVERIFY(WordsKept(db_));
        // A second pass finds nothing left to cut.
        QVERIFY(CutWords(
            db_, [](const TWordsProgress &progress) { return progress.totalDocuments == 0; }, 0,
            fixture::TestUniDicFolder()));

        if (fixture::LinuxReferencesRun) {
            QString failed;
            expected_ = fixture::WordsReference(QStringLiteral(HITTALLY_AROUND_REFERENCE), Keywords, sources_, failed);
            QVERIFY2(!expected_.is_null(), qPrintable(failed));
        }

        served_ = std::make_unique<TServedIndex>(db_);
        key_ = LoadOrMakeOwnerKey();
        pages_ = std::make_unique<TPageContext>(SearchIn(*served_, {fixture::TestUniDicFolder(), {}}));
        service_ = std::make_unique<TResultsService>(key_);
        ServePages(*service_, *pages_);
        port_ = service_->Start();
        QVERIFY(port_ > 0);
    }

    void cleanupTestCase() { service_.reset(); }

    // Every keyword, each length of words and of characters: the lists
    // and the occurrences per source are the reference's, and the
    // occurrences are the string count's.
    void everyListIsExact()
    {
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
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
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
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

    // Over HTTP, the export's, the results page's and a document's lines
    // sorted by each word of the context are in the order worked out from
    // every word beyond it (the words MeCab cut, read back), then as they
    // came: lines alike for more words than a key holds, alike to the
    // document's end, at its end, several in a document.
    void sortedLinesAsTheirWordsSay()
    {
        QTemporaryDir scratch;
        std::string many;
        for (int i = 0; i < 8; ++i)
            many += "今日は天気が良いので公園へ散歩に行きました。";
        const std::vector<std::pair<const char *, std::string>> documents = {
            {"cats/a.txt", "猫は、それゆえ走る。"},     {"cats/b.txt", "猫は、それから歩く。"},
            {"cats/c.txt", "猫" + many + "犬が来た。"}, {"cats/d.txt", "猫" + many + "鳥が来た。"},
            {"cats/e.txt", "猫" + many + "鳥が来た。"}, {"cats/f.txt", "これは猫"},
            {"cats/g.txt", "雨。" + many + "猫"},       {"cats/h.txt", "雪。" + many + "猫"},
            {"cats/i.txt", "猫の猫の猫は猫"},           {"cats/j.txt", "子猫たちが来た。黒猫が来た。"},
        };
        for (const auto &[name, text] : documents)
            Write(scratch.filePath(QString::fromUtf8(name)), text);
        // As the dictionary cuts them, the two first lines tie on three
        // words to the right of 猫 and differ on the fourth (as the `mecab`
        // command shows where it runs).
        if (fixture::LinuxReferencesRun) {
            const QString cut = fixture::MecabWords(u"猫は、それゆえ走る。"_qs);
            QCOMPARE(cut, u"猫 は 、 それ ゆえ 走る 。"_qs);
            QCOMPARE(fixture::MecabWords(u"猫は、それから歩く。"_qs), u"猫 は 、 それ から 歩く 。"_qs);
        }

        const std::string db = Path(scratch.filePath(u"index"_qs));
        UpdateIndex(db, {Path(scratch.filePath(u"cats"_qs))}, Quiet());
        QVERIFY(CutWords(
            db, [](const TWordsProgress &) { return true; }, 0, fixture::TestUniDicFolder()));
        TServedIndex served(db);
        TPageContext pages(SearchIn(served, {fixture::TestUniDicFolder(), {}}));
        TResultsService service(key_);
        ServePages(service, pages);
        httplib::Client client("127.0.0.1", service.Start());
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        const std::string keyword = "猫";
        const std::string q = httplib::detail::encode_query_param(keyword);

        // The lines as they came: each document listed, its places in order,
        // with every word either side.
        struct TPlace {
            long long id;
            std::size_t k; // its place in the document
            std::vector<std::string> after;
            std::vector<std::string> before;
        };
        std::vector<TPlace> places;
        TWordsShelf shelf;
        const TSearchResult listed = served.Search(keyword, 0, 100);
        QCOMPARE(listed.count, static_cast<long long>(documents.size()));
        for (const TFoundDocument &found : listed.first) {
            const std::optional<TShardDocument> shard = served.ShardDocument(found.id);
            QVERIFY(shard);
            const std::shared_ptr<const TWordsFile> words = shelf.Get(shard->folder, shard->lastId);
            QVERIFY(words);
            std::vector<TKeptWord> kept;
            QVERIFY(words->Document(found.id, kept));
            TDocumentWords document;
            document.Read(*words, kept);
            const std::vector<TWordOccurrence> occurrences = document.Occurrences(keyword);
            for (std::size_t k = 0; k < occurrences.size(); ++k)
                places.push_back({found.id, k, fixture::WholeRun(document, occurrences[k], true, *words),
                                  fixture::WholeRun(document, occurrences[k], false, *words)});
        }
        const auto bruteForce = [&places](const TContextSort &sort) {
            std::vector<std::size_t> order(places.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            const auto from = [&sort](const std::vector<std::string> &run) {
                return std::vector<std::string>(
                    run.begin() + static_cast<std::ptrdiff_t>(std::min(sort.position - 1, run.size())), run.end());
            };
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                const auto &x = sort.right ? places[a].after : places[a].before;
                const auto &y = sort.right ? places[b].after : places[b].before;
                return from(x) < from(y);
            });
            return order;
        };
        const auto exported = [&](const std::string &sort) {
            const auto got = client.Get("/export?q=" + q + "&format=tsv" + sort, owner);
            std::vector<std::string> rows;
            for (std::size_t at = 0; got && got->status == 200 && at < got->body.size();) {
                const std::size_t end = got->body.find("\r\n", at);
                rows.push_back(got->body.substr(at, end - at));
                at = end + 2;
            }
            if (!rows.empty())
                rows.erase(rows.begin()); // the names of the columns
            return rows;
        };
        // The page's lines: the document each is in, and its text after.
        const auto pageLines = [](const std::string &page) {
            std::vector<std::pair<long long, std::string>> lines;
            const std::string cell = "<td class=\"after\">";
            const std::string link = "<a href=\"/doc?id=";
            for (std::size_t at = page.find(cell); at != std::string::npos; at = page.find(cell, at + 1)) {
                const std::size_t text = at + cell.size();
                const std::size_t id = page.find(link, text) + link.size();
                lines.emplace_back(std::stoll(page.substr(id, page.find('&', id) - id)),
                                   page.substr(text, page.find('<', text) - text));
            }
            return lines;
        };
        // The document with the most places (猫の猫の猫は猫).
        std::map<long long, int> inDocument;
        for (const TPlace &place : places)
            ++inDocument[place.id];
        const long long several =
            std::max_element(inDocument.begin(), inDocument.end(), [](const auto &a, const auto &b) {
                return a.second < b.second;
            })->first;
        QCOMPARE(inDocument[several], 4);
        const std::string searchOf = "/hws/search?q=" + q;
        const std::string docOfSeveral = "/doc?id=" + std::to_string(several) + "&q=" + q;
        const std::vector<std::string> plain = exported("");
        QCOMPARE(plain.size(), places.size());
        std::vector<std::string> orders;
        for (const bool right : {true, false})
            for (std::size_t position = 1; position <= ContextWords; ++position) {
                const TContextSort sort{right, position};
                const std::string name = ContextSortName(sort);
                const std::vector<std::size_t> order = bruteForce(sort);
                std::vector<std::string> wanted;
                wanted.reserve(order.size());
                for (const std::size_t i : order)
                    wanted.push_back(plain[i]);
                QCOMPARE(exported("&sort=" + name), wanted);

                const std::string sorted = "&sort=" + name;
                const auto page = client.Get(searchOf + sorted, owner);
                QVERIFY(page && page->status == 200);
                std::vector<std::pair<long long, std::string>> wantedLines;
                for (const std::size_t i : order) {
                    const std::optional<TDocumentView> view = served.Document(places[i].id, keyword);
                    QVERIFY(view && places[i].k < view->concordance.lines.size());
                    wantedLines.emplace_back(places[i].id, EscapeHtml(view->concordance.lines[places[i].k].after));
                }
                QCOMPARE(pageLines(page->body), wantedLines);

                // A document's own lines, sorted the same way.
                const auto doc = client.Get(docOfSeveral + sorted, owner);
                QVERIFY(doc && doc->status == 200);
                const std::optional<TDocumentView> view = served.Document(several, keyword);
                QVERIFY(view);
                std::vector<std::string> afters;
                const std::string cell = "<td class=\"after\">";
                for (std::size_t at = doc->body.find(cell); at != std::string::npos; at = doc->body.find(cell, at + 1))
                    afters.push_back(
                        doc->body.substr(at + cell.size(), doc->body.find('<', at + cell.size()) - at - cell.size()));
                std::vector<std::string> wantedAfters;
                for (const std::size_t i : order)
                    if (places[i].id == several)
                        wantedAfters.push_back(EscapeHtml(view->concordance.lines[places[i].k].after));
                QCOMPARE(afters, wantedAfters);
                std::string shown;
                for (const std::size_t i : order)
                    shown += std::to_string(i) + ' ';
                orders.push_back(shown);
            }
        // The documents and their lines make every sort an order of its own,
        // and the fourth word decides between the first two to the right.
        const std::vector<std::size_t> byR1 = bruteForce(TContextSort{true, 1});
        QVERIFY(std::find(byR1.begin(), byR1.end(), 1) < std::find(byR1.begin(), byR1.end(), 0));
        QCOMPARE(std::set<std::string>(orders.begin(), orders.end()).size(), orders.size());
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

    // A list cut at its first rows is the head of the whole list, for
    // every list, unit, length and order of the collocates: rows as
    // frequent as the last one kept are the first by text, not the words
    // met first (here met in the reverse of their order as text), over
    // words cut by hand.
    void aCutListIsTheHeadOfTheWhole_data()
    {
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<bool>("characters");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("head"); // the first row following, where said
        QStringList metBackwards;
        for (const QString &pair : {u"谷|猫|谷"_qs, u"空|猫|空"_qs, u"海|猫|海"_qs, u"川|猫|川"_qs, u"山|猫|山"_qs,
                                    u"原|猫|原"_qs, u"原|猫|山"_qs})
            metBackwards << u"。|。|。|"_qs + pair + u"|。|。|。"_qs;
        // 猫 山 。 and 猫 原 。 on two lines.
        const QStringList twoLines = {u"猫| 山| 。| 猫| 原| 。"_qs};
        const QStringList spaced = {u"猫| 谷 |猫|谷|猫| 原|猫|原 |猫|あ| い|猫| あい"_qs, u"い|猫| 谷"_qs};
        for (const auto &[name, documents] : {std::pair<const char *, QStringList>{"met backwards", metBackwards},
                                              {"two lines", twoLines},
                                              {"spaced", spaced}})
            for (const bool characters : {false, true})
                for (int length = 1; length <= (characters ? TAroundAsked::MaxCharacters : TAroundAsked::MaxWords);
                     ++length)
                    for (const int order : {0, 1, 2}) {
                        // The two lines' one list with ties: what follows 猫.
                        const bool theTwoLines = QString::fromUtf8(name) == u"two lines"_qs;
                        if (theTwoLines && (characters || length > 1))
                            continue;
                        const QString head = theTwoLines ? u"原"_qs : QString();
                        QTest::addRow("%s, %d %s, %s", name, length, characters ? "characters" : "words",
                                      order == 0   ? "count"
                                      : order == 1 ? "logDice"
                                                   : "MI")
                            << documents << characters << length << order << head;
                    }
    }

    void aCutListIsTheHeadOfTheWhole()
    {
        QFETCH(QStringList, documents);
        QFETCH(bool, characters);
        QFETCH(int, length);
        QFETCH(int, order);
        QFETCH(QString, head);
        QTemporaryDir scratch;
        std::vector<std::string> cut;
        for (const QString &document : documents)
            cut.push_back(document.toStdString());
        const std::shared_ptr<const TWordsFile> words = fixture::HandWords(Path(scratch.filePath(u"words"_qs)), cut);
        std::vector<long long> ids;
        for (long long id = 1; id <= static_cast<long long>(cut.size()); ++id)
            ids.push_back(id);
        const auto count = [&](std::size_t rows) {
            TAroundAsked asked;
            asked.keyword = "猫";
            asked.characters = characters;
            asked.length = length;
            asked.minimum = 1;
            asked.rows = rows;
            asked.order = static_cast<TAroundAsked::TOrder>(order);
            TAroundCount counting(asked, {"source"});
            counting.AddShard(0, *words, ids, std::chrono::steady_clock::time_point::max());
            return counting.Result();
        };
        const TAroundResult whole = count(100000);
        QVERIFY(!whole.following.empty() && !whole.preceding.empty() && !whole.collocates.empty());
        QCOMPARE(whole.following.size(), whole.followingRows);
        QCOMPARE(whole.preceding.size(), whole.precedingRows);
        QCOMPARE(whole.collocates.size(), whole.collocateRows);
        // The whole lists in their order: the most frequent (or the
        // highest figure) first, then by text.
        for (const std::vector<TAroundSequence> *list : {&whole.following, &whole.preceding})
            for (std::size_t r = 1; r < list->size(); ++r) {
                const TAroundSequence &a = (*list)[r - 1];
                const TAroundSequence &b = (*list)[r];
                QVERIFY(a.count > b.count || (a.count == b.count && a.text < b.text));
            }
        if (!head.isEmpty())
            QCOMPARE(QString::fromStdString(whole.following.front().text), head);
        const std::size_t most = std::max({whole.following.size(), whole.preceding.size(), whole.collocates.size()});
        bool tiesCut = false;
        for (std::size_t rows = 1; rows <= most; ++rows) {
            const TAroundResult cutAt = count(rows);
            QCOMPARE(cutAt.followingRows, whole.followingRows);
            QCOMPARE(cutAt.precedingRows, whole.precedingRows);
            QCOMPARE(cutAt.collocateRows, whole.collocateRows);
            for (const bool following : {true, false}) {
                const std::vector<TAroundSequence> &all = following ? whole.following : whole.preceding;
                const std::vector<TAroundSequence> &first = following ? cutAt.following : cutAt.preceding;
                QCOMPARE(first.size(), std::min(rows, all.size()));
                for (std::size_t r = 0; r < first.size(); ++r) {
                    const QString where = QString::number(rows) + (following ? u" following "_qs : u" preceding "_qs) +
                                          QString::number(r);
                    QVERIFY2(first[r].text == all[r].text, qPrintable(where));
                    QVERIFY2(first[r].keyword == all[r].keyword, qPrintable(where));
                    QVERIFY2(first[r].count == all[r].count && first[r].bySource == all[r].bySource, qPrintable(where));
                }
                tiesCut = tiesCut || (rows < all.size() && all[rows - 1].count == all[rows].count);
            }
            QCOMPARE(cutAt.collocates.size(), std::min(rows, whole.collocates.size()));
            for (std::size_t r = 0; r < cutAt.collocates.size(); ++r) {
                const TCollocate &a = cutAt.collocates[r];
                const TCollocate &b = whole.collocates[r];
                QVERIFY2(a.word == b.word && a.together == b.together && a.corpus == b.corpus &&
                             a.logDice == b.logDice && a.mi == b.mi,
                         qPrintable(QString::number(rows) + u" collocate "_qs + QString::number(r)));
            }
        }
        // The fixture's ties cross the cut somewhere.
        QVERIFY(tiesCut);
    }

    // The tally's first rows, held in memory or merged from files of two
    // rows each, are the head of all its rows in the order asked for ties.
    void aTallyCutIsTheHeadOfTheWhole_data()
    {
        QTest::addColumn<int>("rowsInMemory");
        QTest::newRow("in memory") << static_cast<int>(TSequenceTally::DefaultRowsInMemory);
        QTest::newRow("in files of two rows") << 2;
        QTest::newRow("in files of one row") << 1;
    }

    void aTallyCutIsTheHeadOfTheWhole()
    {
        QFETCH(int, rowsInMemory);
        std::mt19937 random(7);
        std::vector<std::pair<TSequenceTally::TKey, std::size_t>> added;
        added.reserve(300);
        for (int i = 0; i < 300; ++i)
            added.push_back({{static_cast<std::uint32_t>(random() % 12), static_cast<std::uint32_t>(random() % 3), 0U},
                             random() % 2});
        // Ties in an order that is not the keys': by their second part,
        // then the first the other way round.
        const TSequenceTally::TTieOrder before = [](const TSequenceTally::TKey &a, const TSequenceTally::TKey &b) {
            return a[1] != b[1] ? a[1] < b[1] : a[0] > b[0];
        };
        std::map<TSequenceTally::TKey, long long> totals;
        for (const auto &[key, source] : added)
            ++totals[key];
        std::vector<std::pair<TSequenceTally::TKey, long long>> whole(totals.begin(), totals.end());
        std::sort(whole.begin(), whole.end(), [&](const auto &a, const auto &b) {
            return a.second != b.second ? a.second > b.second : before(a.first, b.first);
        });
        for (std::size_t first = 1; first <= whole.size(); ++first) {
            TSequenceTally tally(2, static_cast<std::size_t>(rowsInMemory));
            for (const auto &[key, source] : added)
                tally.Add(key, source);
            std::size_t rows = 0;
            const std::vector<TSequenceTally::TRow> most = tally.Most(first, rows, before);
            QCOMPARE(rows, whole.size());
            QCOMPARE(most.size(), first);
            for (std::size_t r = 0; r < first; ++r) {
                QVERIFY(most[r].key == whole[r].first);
                QCOMPARE(most[r].total, whole[r].second);
                QCOMPARE(most[r].counts[0] + most[r].counts[1], whole[r].second);
            }
        }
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
        // With the command that installs the system's package, where it has one.
        const QString install = QString::fromStdString(UniDicPackageInstall());
        QVERIFY(page.contains(u"docs の語はまだ読み取られていないため、数えていません。"
                              "語を読み取るには UniDic を入れてください"_qs +
                              (install.isEmpty() ? u"。"_qs : u": <code>"_qs + install + u"</code>"_qs)));
        // Where the catalogue lists the dictionary (a system with none
        // installed), the page names its entry to fetch with 入手…; the
        // count by lemma says the same.
        TSourceNotes listed;
        listed.dictionaryEntry = "UniDic 3.1.1（語の辞書）";
        QVERIFY(QString::fromStdString(AroundPage(query, none, state, listed))
                    .contains(u"docs の語はまだ読み取られていないため、数えていません。語を読み取るには、"
                              "検索対象の画面の「入手…」で「UniDic 3.1.1（語の辞書）」を入手してください"_qs));
        TLemmaCounter::TAnswer noDictionary;
        noDictionary.state = TLemmaCounter::TState::NoDictionary;
        QVERIFY(QString::fromStdString(CountedAsStringBecause(noDictionary, listed))
                    .startsWith(u"語彙素で数えるには、検索対象の画面の「入手…」で「UniDic 3.1.1（語の辞書）」を入手して"
                                "ください"_qs));
        QVERIFY(
            QString::fromStdString(CountedAsStringBecause(noDictionary, listed)).endsWith(u"文字列で数えました。"_qs));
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
        QVERIFY(CutWords(
            db, [](const TWordsProgress &) { return true; }, 0, fixture::TestUniDicFolder()));
        UpdateIndex(db, sources, Quiet());
        QVERIFY(!WordsKept(db));
        TServedIndex served(db);
        TPageContext pages(SearchIn(served, {fixture::TestUniDicFolder(), {}}));
        TResultsService service(key_);
        ServePages(service, pages);
        httplib::Client client("127.0.0.1", service.Start());
        const auto got = client.Get("/around?q=%E6%9D%B1%E4%BA%AC&format=json", {{OwnerKeyHeader, key_}});
        QVERIFY(got && got->status == 200);
        const nlohmann::json answer = nlohmann::json::parse(got->body);
        QVERIFY(answer["without_words"] == nlohmann::json::array({sources.back()}));
        QCOMPARE(answer["sources"].size(), std::size_t(3));
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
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
    std::unique_ptr<TPageContext> pages_;
    std::unique_ptr<TResultsService> service_;
    int port_ = 0;
};

QTEST_GUILESS_MAIN(TestAround)
#include "test_around.moc"
