// Counts by lemma, over HTTP from three sources whose words the words pass
// has cut, against a brute-force reference that cuts the same normalised
// text and each keyword with the `mecab` command and the same dictionary:
// documents and occurrences per source and the forms found, for verbs and
// adjectives in several forms, spellings of one word, nouns, keywords of
// two words and of two terms, sequences read from pairs of common lemmas
// or from the lemmas alone, unknown words and keywords counted as
// strings; the pages, the comparison's table read back, and the bad
// requests.

#include "CorpusFiles.h"
#include "CsvReadBack.h"
#include "TestUniDic.h"
#include "WordsReference.h"
#include "index/IndexSet.h"
#include "index/IndexUpdate.h"
#include "index/SourceList.h"
#include "owner/OwnerKey.h"
#include "service/pages/Pages.h"
#include "service/search/ServedIndex.h"
#include "words/LemmaCount.h"
#include "words/LemmaIndex.h"
#include "words/WordsPass.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using fixture::Path;
using fixture::Write;

namespace {

// Both callbacks are set and do nothing, so the index is built without reporting anything.
TIndexProgress Quiet()
{
    TIndexProgress progress;
    progress.advanced = [](long long, long long) {};
    progress.skipped = [](const std::string &, const std::string &) {};
    return progress;
}

// The first folder of each path is the source the document belongs to. The reference reads the
// same files, so a text can be changed without working out counts by hand; the fixed strings in
// the page tests still rely on 食べた being found.
const std::vector<std::pair<const char *, const char *>> Documents = {
    {"notes/n1.txt", "昨日はりんごを食べた。今日もりんごを食べる。明日は食べない。\n食べ物が好きだ。"},
    {"notes/n2.txt", "引っ越しの準備をした。引越しは大変だ。引越の日は雨。\n出来ることをする。できることから始める。"},
    {"notes/n3.txt", "山は高い。昨日の山は高かった。高くて長い道。\nポフポフラという言葉。"},
    {"web/w1.txt", "ケーキを食べました。パンを食べて、水を飲んだ。\n東京へ行く。東京に行った。"},
    {"web/w2.txt", "本を読んだ。本を読む。読まない本もある。\nすごく速く走った。食べ 物"},
    {"web/w3.txt", "行って来ます。行ってきます。\nコンピュータ、コンピューター。"},
    {"wiki/k1.txt", "東京は日本の首都である。東京タワーは高い。"},
    {"wiki/k2.txt", "美しい花。美しかった花。花が美しく咲く。\n2024年に引っ越した。"},
    {"wiki/k3.txt", "見る、見た、見ます。見られる。\nABC と abc。"},
};

const std::vector<std::string> Keywords = {"食べる",     "食べた",       "食べ",           "食べない",   "食べ物",
                                           "飲む",       "飲んだ",       "読む",           "読んだ",     "読ま",
                                           "高い",       "高かった",     "高く",           "美しい",     "美しく",
                                           "引っ越し",   "引越し",       "引越",           "引っ越す",   "出来る",
                                           "できる",     "行く",         "行った",         "行って",     "来る",
                                           "見る",       "見られる",     "東京",           "東京タワー", "日本の首都",
                                           "花が",       "コンピュータ", "コンピューター", "走る",       "すごい",
                                           "ポフポフラ", "首都の日本",   "りんご 食べる",  "東京 高い",  "abc",
                                           "2024",       "ことをする",   "行って来ます",   "食べました", "を食べ"};

// Each keyword becomes a k parameter of its own with "&" in front, so the address it is added to
// must already have a query. The encoding keeps blanks, "=" and Japanese from breaking the query
// apart.
std::string Joined(const std::vector<std::string> &keywords)
{
    std::string list;
    for (const std::string &keyword : keywords)
        list += "&k=" + httplib::detail::encode_query_param(keyword);
    return list;
}

} // namespace

class TestLemmas : public QObject {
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
        // Cut as on a machine of twelve cores, where each shard's lemma
        // index is made on threads of its own while the next is cut.
        QVERIFY(CutWords(
            db_, [](const TWordsProgress &) { return true; }, 12, fixture::TestUniDicFolder()));
        // Words kept without their lemmas' index (kept by an older pass)
        // get it from the words alone: no dictionary is loaded for it.
        int indexes = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(db_))
            if (entry.path().filename() == "lemmas")
                indexes += static_cast<int>(std::filesystem::remove(entry.path()));
        QCOMPARE(indexes, 3);
        QVERIFY(!WordsKept(db_));
        QVERIFY(CutWords(
            db_, [](const TWordsProgress &progress) { return progress.totalDocuments > 0; }, 0, "/nonexistent"));
        QVERIFY(WordsKept(db_));

        if (fixture::LinuxReferencesRun) {
            QString failed;
            expected_ = fixture::WordsReference(QStringLiteral(HITTALLY_LEMMA_REFERENCE), Keywords, sources_, failed);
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

    // The service is ended here, while the index set it searches is still open.
    void cleanupTestCase() { service_.reset(); }

    // Every keyword compared by lemma: its lemmas, documents and
    // occurrences per source are the reference's; one the analyser makes
    // no words of has the string count's figures and no lemma.
    void everyCountIsExact()
    {
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
        httplib::Client client("127.0.0.1", port_);
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        const auto compared = [&](const std::string &by) {
            const auto got = client.Get("/compare?format=json&by=" + by + Joined(Keywords), owner);
            return got && got->status == 200 ? nlohmann::json::parse(got->body) : nlohmann::json();
        };
        const nlohmann::json byLemma = compared("lemma");
        const nlohmann::json byString = compared("string");
        QCOMPARE(byLemma["by"].get<std::string>(), std::string("lemma"));
        QVERIFY(!byString.contains("by"));
        QCOMPARE(byLemma["keywords"].size(), Keywords.size());
        for (std::size_t k = 0; k < Keywords.size(); ++k) {
            const nlohmann::json &row = byLemma["keywords"][k];
            const nlohmann::json &want = expected_[Keywords[k]];
            const QString where = QString::fromStdString(Keywords[k]);
            std::vector<long long> documents;
            std::vector<nlohmann::json> occurrences;
            for (const nlohmann::json &source : row["sources"]) {
                documents.push_back(source["documents"].get<long long>());
                occurrences.push_back(source["occurrences"]);
            }
            if (want.is_null()) {
                QVERIFY2(row["lemma"].is_null(), qPrintable(where));
                QVERIFY2(row["sources"] == byString["keywords"][k]["sources"], qPrintable(where));
                continue;
            }
            std::string lemmas;
            for (const nlohmann::json &term : want["lemmas"]) {
                lemmas += lemmas.empty() ? "" : " ";
                for (std::size_t i = 0; i < term.size(); ++i)
                    lemmas += (i > 0 ? "＋" : "") + term[i].get<std::string>();
            }
            QCOMPARE(row["lemma"].get<std::string>(), lemmas);
            QVERIFY2(documents == want["documents"].get<std::vector<long long>>(), qPrintable(where));
            if (want["occurrences"].is_null())
                for (const nlohmann::json &o : occurrences)
                    QVERIFY2(o.is_null(), qPrintable(where));
            else
                QVERIFY2(nlohmann::json(occurrences) == want["occurrences"], qPrintable(where));
        }
    }

    // Each keyword's documents and occurrences per source, and the forms
    // each of one term was found in with their counts, read from lemma
    // indexes with no pairs of common lemmas, with some, with every pair,
    // and as the pass makes them.
    void theFormsFound_data()
    {
        QTest::addColumn<quint64>("commonShare");
        QTest::addColumn<unsigned>("threads");
        QTest::newRow("no pairs") << quint64{0} << 1U;
        QTest::newRow("pairs of the commonest") << quint64{30} << 1U;
        QTest::newRow("every pair") << ~quint64{0} << 1U;
        QTest::newRow("as the pass makes them") << quint64{CommonLemmaShare} << 1U;
        QTest::newRow("no pairs, documents on three threads") << quint64{0} << 3U;
        QTest::newRow("every pair, documents on three threads") << ~quint64{0} << 3U;
        QTest::newRow("every pair, more threads than documents") << ~quint64{0} << 9U;
    }
    void theFormsFound()
    {
        QFETCH(quint64, commonShare);
        QFETCH(unsigned, threads);
        const auto bytesOf = [](const std::string &path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        for (const TShardMatches &shard : served_->Shards()) {
            const std::shared_ptr<const TWordsFile> words = TWordsFile::Open(WordsFilePath(shard.folder), shard.lastId);
            QVERIFY(words);
            const std::string path = LemmaIndexPath(shard.folder);
            // The same file on one thread as on several.
            QVERIFY(WriteLemmaIndex(
                *words, shard.lastId, path, [] { return true; }, 256, commonShare));
            const std::string alone = bytesOf(path);
            QVERIFY(WriteLemmaIndex(
                *words, shard.lastId, path, [] { return true; }, 256, commonShare, threads));
            QVERIFY(!alone.empty());
            QVERIFY(bytesOf(path) == alone);
            const auto index = TLemmaIndex::Open(LemmaIndexPath(shard.folder), words);
            QVERIFY(index);
            QCOMPARE(index->Pairs() > 0, commonShare > 0);
        }
        TLemmaCounter counter(fixture::TestUniDicFolder());
        // The forms are listed the most frequent first.
        const TLemmaCount common = counter.Count("食べる", served_->Shards()).count;
        QVERIFY(std::is_sorted(common.forms.begin(), common.forms.end(),
                               [](const TLemmaForm &a, const TLemmaForm &b) { return a.count > b.count; }));
        QCOMPARE(TLemmaCounter("/nonexistent").Count("食べる", served_->Shards()).state,
                 TLemmaCounter::TState::NoDictionary);
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
        for (const std::string &keyword : Keywords) {
            const nlohmann::json &want = expected_[keyword];
            const TLemmaCounter::TAnswer answer = counter.Count(keyword, served_->Shards());
            if (want.is_null()) {
                QCOMPARE(answer.state, TLemmaCounter::TState::NotWords);
                continue;
            }
            QCOMPARE(answer.state, TLemmaCounter::TState::Counted);
            std::vector<long long> documents;
            std::vector<long long> occurrences;
            for (const auto &[source, part] : answer.count.bySource) {
                documents.push_back(part.documents);
                occurrences.push_back(part.occurrences);
            }
            const QString where = QString::fromStdString(keyword);
            QVERIFY2(documents == want["documents"].get<std::vector<long long>>(), qPrintable(where));
            std::map<std::string, long long> forms;
            for (const TLemmaForm &form : answer.count.forms)
                forms[form.form] = form.count;
            if (want["occurrences"].is_null()) {
                QVERIFY(forms.empty());
                continue;
            }
            QVERIFY2(occurrences == want["occurrences"].get<std::vector<long long>>(), qPrintable(where));
            QVERIFY2(nlohmann::json(forms) == want["forms"],
                     qPrintable(QString::fromStdString(keyword + " " + nlohmann::json(forms).dump() + " want " +
                                                       want["forms"].dump())));
        }
    }

    // The results page by lemma names the lemma and lists the forms; the
    // string page offers it; a keyword of Latin letters says it was
    // counted as a string; the comparison's page and table carry the
    // choice; anything but string or lemma is a 400 in words.
    void thePagesAndTheTable()
    {
        httplib::Client client("127.0.0.1", port_);
        const httplib::Headers owner{{OwnerKeyHeader, key_}};
        QCOMPARE(client.Get("/hws/search?q=%E9%A3%9F&by=lemma")->status, 403);
        const auto page =
            client.Get("/hws/search?q=" + httplib::detail::encode_query_param("食べた") + "&by=lemma", owner);
        QVERIFY(page && page->status == 200);
        const QString html = QString::fromStdString(page->body);
        QVERIFY2(html.contains(u"数えた語彙素: <b>食べる＋た</b>"_qs), qPrintable(html));
        QVERIFY(html.contains(u"<h2>見つかった形</h2>"_qs));
        // The count and the forms as the reference finds them (on Linux;
        // the case is skipped at its end on Windows).
        if (fixture::LinuxReferencesRun) {
            const long long documents = expected_["食べた"]["documents"][0].get<long long>() +
                                        expected_["食べた"]["documents"][1].get<long long>() +
                                        expected_["食べた"]["documents"][2].get<long long>();
            QVERIFY(html.contains(u"に一致する<b>日本語</b>のページ 約 <b>"_qs + QString::number(documents) +
                                  u"</b> 件"_qs));
            for (const auto &[form, count] : expected_["食べた"]["forms"].items())
                QVERIFY2(html.contains(QString::fromStdString(form) + u"</a></td><td class=\"n\">"_qs +
                                       QString::number(count.get<long long>())),
                         qPrintable(QString::fromStdString(form)));
        }

        const auto latin = client.Get("/hws/search?q=abc&by=lemma", owner);
        QVERIFY(latin && latin->status == 200);
        QVERIFY(QString::fromStdString(latin->body).contains(u"文字列で数えました"_qs));
        const auto byString = client.Get("/hws/search?q=" + httplib::detail::encode_query_param("東京"), owner);
        QVERIFY(byString && byString->status == 200);
        QVERIFY(byString->body.find("&amp;by=lemma") != std::string::npos);

        for (const char *bad : {"/hws/search?q=a&by=lemmas", "/compare?k=a&by=x", "/hws/search?q=a&by="}) {
            const auto refused = client.Get(bad, owner);
            QVERIFY2(refused && refused->status == 400, bad);
            QVERIFY(QString::fromStdString(refused->body).contains(u"lemma（語彙素）"_qs));
        }

        const auto compare = client.Get("/compare?by=lemma" + Joined({"食べた", "abc"}), owner);
        QVERIFY(compare && compare->status == 200);
        const QString comparePage = QString::fromStdString(compare->body);
        QVERIFY(comparePage.contains(u"value=\"lemma\" checked"_qs));
        QVERIFY(comparePage.contains(u"<span class=\"lemma\">食べる＋た</span>"_qs));
        QVERIFY(comparePage.contains(u"<span class=\"lemma\">（文字列で数えた）</span>"_qs));
        const auto csv = client.Get("/compare?by=lemma&format=csv" + Joined({"=食べた", "abc"}), owner);
        QVERIFY(csv && csv->status == 200);
        if (!fixture::LinuxReferencesRun)
            QSKIP(fixture::NoLinuxReferences);
        const nlohmann::json read = fixture::CsvReadBack(csv->body);
        QVERIFY(read.is_array() && read.size() == 3);
        QCOMPARE(read[0][0].get<std::string>(), std::string("キーワード"));
        QCOMPARE(read[0][1].get<std::string>(), std::string("語彙素"));
        QCOMPARE(read[1][0].get<std::string>(), std::string("'=食べた"));
        QCOMPARE(read[1][1].get<std::string>(), std::string("＝＋食べる＋た"));
        QCOMPARE(read[1][2].get<std::string>(), std::string("0"));
        QCOMPARE(read[2][1].get<std::string>(), std::string());
    }

    // Where the system has no dictionary, the one fetched below the
    // corpora folder is found, by the words pass and by the counts alike:
    // the same words and lemmas as with the system's. (The system's own is
    // left where it is; the test names another folder in its place.)
    void theFetchedDictionaryWhereTheSystemHasNone()
    {
        QTemporaryDir scratch;
        // Beside the test's own index: its links to the dictionary's files
        // are removed after the last model loaded from any of their names
        // (Windows removes no name of a file one of them is mapped by).
        const std::string fetched = FetchedUniDicFolder(Path(scratch_.filePath(u"fetched/corpora"_qs)));
        const std::string linked = fixture::LinkTestUniDic(fetched);
        QVERIFY2(linked.empty(), linked.c_str());
        const std::string none = Path(scratch.filePath(u"no-system-dictionary"_qs));
        const TUniDicPlaces places{none, fetched};
        QCOMPARE(places.Found(), fetched);
        QCOMPARE((TUniDicPlaces{fixture::TestUniDicFolder(), fetched}.Found()), fixture::TestUniDicFolder());
        const TUniDicPlaces missing{none, Path(scratch.filePath(u"corpora/unidic/not-fetched"_qs))};
        QCOMPARE(missing.Found(), std::string());

        const std::string db = Path(scratch.filePath(u"index"_qs));
        UpdateIndex(db, sources_, Quiet());
        QVERIFY(CutWords(
            db, [](const TWordsProgress &) { return true; }, 0, places.Found()));
        QVERIFY(WordsKept(db));
        TServedIndex served(db);
        const TCorpusSearch withFetched = SearchIn(served, places);
        const TCorpusSearch withNone = SearchIn(served, missing);
        QVERIFY(withFetched.dictionary());
        QVERIFY(!withNone.dictionary());
        QCOMPARE(withNone.lemmas("食べた").state, TLemmaCounter::TState::NoDictionary);
        TLemmaCounter installed(fixture::TestUniDicFolder());
        for (const std::string &keyword : Keywords) {
            const TLemmaCounter::TAnswer mine = withFetched.lemmas(keyword);
            const TLemmaCounter::TAnswer want = installed.Count(keyword, served_->Shards());
            const QByteArray where = QByteArray::fromStdString(keyword);
            QVERIFY2(mine.state == want.state, where.constData());
            QVERIFY2(mine.count.documents == want.count.documents, where.constData());
            QVERIFY2(mine.count.occurrences == want.count.occurrences, where.constData());
            QVERIFY2(mine.terms.size() == want.terms.size(), where.constData());
            for (std::size_t t = 0; t < mine.terms.size(); ++t)
                QVERIFY2(mine.terms[t].lemmas == want.terms[t].lemmas, where.constData());
        }
    }

    // A source kept without words is passed over by the words pass, which
    // then has nothing left to do, and a count by lemma names it.
    void aSourceKeptWithoutWords()
    {
        QTemporaryDir scratch;
        const std::string db = Path(scratch.filePath(u"index"_qs));
        Write(scratch.filePath(u"with/a.txt"_qs), "りんごを食べた。");
        Write(scratch.filePath(u"without/b.txt"_qs), "パンを食べた。");
        QVERIFY(AddSource(db, TCorpusSource{Path(scratch.filePath(u"with"_qs))}).empty());
        TCorpusSource without{Path(scratch.filePath(u"without"_qs))};
        without.words = false;
        QVERIFY(AddSource(db, without).empty());
        QCOMPARE(LoadSourceList(db)->back().words, false);
        UpdateIndex(db, KeptSources(db), Quiet());
        QVERIFY(CutWords(
            db, [](const TWordsProgress &) { return true; }, 0, fixture::TestUniDicFolder()));
        QVERIFY(WordsKept(db));
        int words = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(db))
            words += entry.path().filename() == "words";
        QCOMPARE(words, 1);
        const std::unique_ptr<TIndexSet> set = TIndexSet::Open(db);
        const TLemmaCounter::TAnswer answer = TLemmaCounter(fixture::TestUniDicFolder()).Count("食べた", set->Shards());
        QCOMPARE(answer.count.documents, 1LL);
        QCOMPARE(answer.count.withoutLemmas, std::vector<std::string>{without.path});
    }

private:
    QTemporaryDir scratch_;
    std::vector<std::string> sources_;
    std::string db_;
    nlohmann::json expected_;
    std::unique_ptr<TServedIndex> served_;
    std::string key_;
    std::unique_ptr<TPageContext> pages_;
    // It stands after set_, so even without cleanupTestCase it would be destroyed before the set
    // it searches.
    std::unique_ptr<TResultsService> service_;
    int port_ = 0;
};

// The tests need no window, so they run with a core application and without a display.
QTEST_GUILESS_MAIN(TestLemmas)
#include "test_lemmas.moc"
