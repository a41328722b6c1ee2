// The results service as it ships: the built program started over a small
// corpus and asked over HTTP, as a browser or a script asks it, so that
// what the pages read is what the program wires up and no wiring of a
// test's own. Every line of the export, however many places a document
// holds and however long it is; the words pass in the status whether the
// service cuts the words itself or resumes them; counts by lemma asked
// while the words are cut, which say what they cannot count yet and never
// give it as 0. Folders and files of any name, counted as the same files
// below ASCII names are.
#include "FirstLine.h"
#include "TestUniDic.h"
#include "owner/OwnerKey.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace {

void Write(const QString &path, const std::string &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A zip of one file, stored, whose entry's name it does not say the charset
// of: its UTF-8 as it is, as Info-ZIP makes zips on Linux.
std::string StoredZip(const std::string &name, const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    crc = ~crc;
    std::string zip;
    const auto put = [&zip](std::initializer_list<std::pair<std::uint32_t, int>> fields) {
        for (const auto &[value, size] : fields)
            for (int i = 0; i < size; ++i)
                zip += static_cast<char>((value >> (8 * i)) & 0xFFU);
    };
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto named = static_cast<std::uint32_t>(name.size());
    // The entry's header and bytes, the directory's entry, its end.
    put({{0x04034B50U, 4},
         {20, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {crc, 4},
         {size, 4},
         {size, 4},
         {named, 2},
         {0, 2}});
    zip += name + bytes;
    const auto directory = static_cast<std::uint32_t>(zip.size());
    put({{0x02014B50U, 4},
         {20, 2},
         {20, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {crc, 4},
         {size, 4},
         {size, 4},
         {named, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {0, 2},
         {0, 4},
         {0, 4}});
    zip += name;
    const auto directoryBytes = static_cast<std::uint32_t>(zip.size()) - directory;
    put({{0x06054B50U, 4}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {directoryBytes, 4}, {directory, 4}, {0, 2}});
    return zip;
}

// 雪だるま, as a query value.
constexpr const char *Snowman = "%E9%9B%AA%E3%81%A0%E3%82%8B%E3%81%BE";

long long Lines(const std::string &table)
{
    return static_cast<long long>(std::count(table.begin(), table.end(), '\n'));
}

long long LinesHolding(const std::string &table, const std::string &text)
{
    long long found = 0;
    for (std::size_t at = table.find(text); at != std::string::npos; at = table.find(text, at + text.size()))
        ++found;
    return found;
}

// Asks the program to stop, then ends it; on Windows QProcess asks only a
// program with windows to stop (it posts them a message), so it is ended.
void Stop(QProcess &program)
{
#ifndef _WIN32
    program.terminate();
    if (program.waitForFinished(10000))
        return;
#endif
    program.kill();
    program.waitForFinished();
}

// The program, serving db over corpus folders (none: the index as it is).
class TService {
public:
    TService(const QString &db, const QStringList &corpus, const QStringList &more = {})
    {
        // Where the system installs no dictionary, the test's goes where the
        // service keeps the one it fetches: below the corpora folder beside
        // its index.
        fixture::GiveServiceUniDic(QFileInfo(db).path().toStdString() + "/corpora/unidic/dictionary");
        QStringList arguments{u"--db"_qs, db, u"--port"_qs, u"0"_qs};
        for (const QString &folder : corpus)
            arguments << u"--corpus"_qs << folder;
        program_.start(QStringLiteral(HITTALLY_RESULTS_SERVICE), arguments + more);
        const QByteArray address = fixture::FirstLine(program_, 120000);
        if (!address.isEmpty())
            port_ = QUrl(QString::fromLatin1(address)).port();
    }
    ~TService() { Stop(program_); }
    TService(const TService &) = delete;
    TService &operator=(const TService &) = delete;

    int Port() const { return port_; }

    std::string Get(const std::string &path, int *status = nullptr)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(120);
        const auto answer = client.Get(path, {{OwnerKeyHeader, LoadOrMakeOwnerKey()}});
        if (status)
            *status = answer ? answer->status : -1;
        return answer && answer->status == 200 ? answer->body : std::string();
    }

    nlohmann::json Json(const std::string &path) { return nlohmann::json::parse(Get(path), nullptr, false); }

    // Waits until neither an index run nor a words pass goes on.
    bool WaitIdle()
    {
        for (int i = 0; i < 6000; ++i) {
            const nlohmann::json status = Json("/hittally/sources");
            if (status.is_object() && !status.value("running", true))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    QProcess program_;
    int port_ = -1;
};

} // namespace

class TestBuiltService : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    QString small_;
    QString big_;

    QString In(const char *name) const { return scratch_.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        small_ = In("small");
        big_ = In("big");
        Write(small_ + u"/lemma.txt"_qs, "昨日りんごを食べた。今日もみかんを食べる。abc と abc を書く。\n");
        Write(small_ + u"/other.txt"_qs, "パンを食べない日はない。\n");
        // A document holding the keyword 5,000 times.
        std::string many;
        for (int i = 0; i < 5000; ++i)
            many += "雪だるまが" + std::to_string(i) + "つ。\n";
        Write(big_ + u"/many.txt"_qs, many);
        // One of more than 5 MB, the keyword at its start, past its first
        // 2 MB and at its end.
        std::string longer = "雪だるまの話。\n";
        const std::string line = "これは長い文書の一行で、言葉を読み取るための文です。\n";
        while (longer.size() < 3 * 1024 * 1024)
            longer += line;
        longer += "真ん中の雪だるま。\n";
        while (longer.size() < 5 * 1024 * 1024 + 100)
            longer += line;
        longer += "終わりの雪だるま。\n";
        Write(big_ + u"/long.txt"_qs, longer);
    }

    // Started over a corpus, the service cuts its words beside the
    // counting and says so in the status (語を読み取り中 N% in the sources
    // window), then that it is done; a comparison by lemma asked meanwhile
    // names the sources it has not counted yet and gives them no figure
    // (null), never 0, and what it gives is what it gives once the words
    // are cut.
    void theWordsPassIsToldAndLemmaFiguresWaitForIt()
    {
        TService service(In("db"), {small_, big_});
        QVERIFY(service.Port() > 0);
        const std::string compare = "/compare?k=%E9%A3%9F%E3%81%B9%E3%82%8B%0Aabc&by=lemma&format=json";
        bool sawWords = false;
        long long lastShare = -1;
        std::vector<nlohmann::json> meanwhile;
        for (int i = 0; i < 6000; ++i) {
            const nlohmann::json status = service.Json("/hittally/sources");
            QVERIFY(status.is_object());
            if (!status.value("running", false))
                break;
            for (const nlohmann::json &source : status["sources"])
                if (source.value("state", std::string()) == "words") {
                    sawWords = true;
                    const long long total = status.value("total", 0LL);
                    QVERIFY(total > 0 && status.value("done", -1LL) >= 0 && status.value("done", -1LL) <= total);
                    lastShare = status.value("done", 0LL) * 100 / total;
                }
            meanwhile.push_back(service.Json(compare));
        }
        QVERIFY2(sawWords, "the status never said the words were being cut");
        QVERIFY(lastShare >= 0);
        const nlohmann::json status = service.Json("/hittally/sources");
        QCOMPARE(status.value("running", true), false);
        for (const nlohmann::json &source : status["sources"])
            QCOMPARE(source.value("state", std::string()), std::string("current"));

        const nlohmann::json whole = service.Json(compare);
        QVERIFY(whole.is_object());
        QCOMPARE(whole["not_counted"].size(), std::size_t(0));
        QCOMPARE(whole["keywords"][0]["documents"].get<long long>(), 2LL); // 食べた, 食べる, 食べない
        QCOMPARE(whole["keywords"][1]["documents"].get<long long>(), 1LL); // abc, as a string
        QCOMPARE(whole["keywords"][1]["occurrences"].get<long long>(), 2LL);
        std::map<std::string, long long> final;
        for (const nlohmann::json &row : whole["keywords"])
            for (const nlohmann::json &source : row["sources"])
                final[row["keyword"].get<std::string>() + "\t" + source["path"].get<std::string>()] =
                    source["documents"].get<long long>();
        bool saidNotCounted = false;
        for (const nlohmann::json &answer : meanwhile) {
            QVERIFY(answer.is_object());
            std::set<std::string> notCounted;
            for (const nlohmann::json &path : answer["not_counted"])
                notCounted.insert(path.get<std::string>());
            saidNotCounted = saidNotCounted || !notCounted.empty();
            for (const nlohmann::json &row : answer["keywords"]) {
                // The sum over every source is known only with every source.
                const bool lemmas = row["lemma"].is_string();
                QCOMPARE(row["documents"].is_null(), lemmas && !notCounted.empty());
                for (const nlohmann::json &source : row["sources"]) {
                    const std::string path = source["path"].get<std::string>();
                    if (lemmas && notCounted.count(path)) {
                        QVERIFY2(source["documents"].is_null() && source["occurrences"].is_null(), path.c_str());
                    } else {
                        QCOMPARE(source["documents"].get<long long>(),
                                 final[row["keyword"].get<std::string>() + "\t" + path]);
                    }
                }
            }
        }
        QVERIFY2(saidNotCounted, "no comparison was answered while the words were being cut");

        // The same, a keyword counted as a string, by lemma: its
        // occurrences when asked, as the string's page gives them.
        const std::string page = service.Get("/hws/search?q=abc&by=lemma&occurrences=1");
        QVERIFY(page.find("出現 2 回") != std::string::npos);
    }

    // A source kept without its words is counted by lemma as not known
    // (a dash on the page and in the tables, null in JSON, named), and a
    // start that finds words uncut cuts them, told in the status.
    void sourcesWithoutWordsAndAResumedPass()
    {
        const QString db = In("resumed");
        {
            TService first(db, {small_}, {u"--no-words"_qs});
            QVERIFY(first.Port() > 0);
            QVERIFY(first.WaitIdle());
            const nlohmann::json answer = first.Json("/compare?k=%E9%A3%9F%E3%81%B9%E3%82%8B&by=lemma&format=json");
            QCOMPARE(answer["not_counted"].size(), std::size_t(1));
            QVERIFY(answer["keywords"][0]["documents"].is_null());
            QVERIFY(answer["keywords"][0]["sources"][0]["documents"].is_null());
            const std::string csv = first.Get("/compare?k=%E9%A3%9F%E3%81%B9%E3%82%8B&by=lemma&format=csv");
            QVERIFY2(csv.find("\r\n食べる,食べる,,,,,,,,\r\n") != std::string::npos, csv.c_str());
            QVERIFY(csv.find("語彙素では数えていません") != std::string::npos);
            const std::string page = first.Get("/compare?k=%E9%A3%9F%E3%81%B9%E3%82%8B&by=lemma");
            QVERIFY(page.find("<td class=\"n\">—</td>") != std::string::npos);
            QVERIFY(page.find("語彙素では数えていません") != std::string::npos);
            QVERIFY(page.find("<td class=\"n\">0</td>") == std::string::npos);
            const std::string lemmaPage = first.Get("/hws/search?q=%E9%A3%9F%E3%81%B9%E3%82%8B&by=lemma");
            QVERIFY(lemmaPage.find("約 <b>—</b> 件") != std::string::npos);
        }
        // Started again with no corpus given: the words it finds uncut are
        // cut, and the status says so until they are.
        TService again(db, {});
        QVERIFY(again.Port() > 0);
        const nlohmann::json status = again.Json("/hittally/sources");
        QVERIFY2(status.value("running", false), status.dump().c_str());
        QVERIFY(again.WaitIdle());
        const nlohmann::json answer = again.Json("/compare?k=%E9%A3%9F%E3%81%B9%E3%82%8B&by=lemma&format=json");
        QCOMPARE(answer["not_counted"].size(), std::size_t(0));
        QCOMPARE(answer["keywords"][0]["documents"].get<long long>(), 2LL);
    }

    // The export gives every place of every document: 5,000 in one, the
    // ones past the first 2 MB of a 5 MB one; a limit says how many lines
    // it left out.
    void theExportHasEveryLine()
    {
        TService service(In("db"), {});
        QVERIFY(service.Port() > 0);
        const std::string q = std::string("/export?q=") + Snowman;
        const std::string table = service.Get(q + "&format=tsv&limit=1000000");
        QCOMPARE(Lines(table), 1 + 5000LL + 3);
        QCOMPARE(LinesHolding(table, "\tmany.txt\t"), 5000LL);
        QVERIFY(table.find("真ん中の") != std::string::npos);
        QVERIFY(table.find("終わりの") != std::string::npos);
        QVERIFY(table.find("上限の") == std::string::npos);
        const std::string cut = service.Get(q + "&format=csv&limit=5");
        QCOMPARE(Lines(cut), 1 + 5LL + 1);
        QVERIFY2(cut.find("残りの 4,998 行は書き出していません。") != std::string::npos, cut.c_str());
    }

    // A corpus named 資料/青空文庫 below 山田太郎/𠮷田 (a character outside
    // code page 932), its files named in Japanese (one with a blank, one in
    // a folder, one compressed, one in a zip that says nothing of how its
    // entries are named), its index below the same folders: counted, by
    // string and by lemma, as the same files below ASCII names are, told
    // back by their names, and kept as a source by the command line.
    void foldersAndFilesOfAnyName()
    {
        const QString named = In("山田太郎/𠮷田/資料/青空文庫");
        const QString plain = In("ascii/corpus");
        struct TCorpusFile {
            const char *named;
            const char *plain;
            std::string bytes;
        };
        const TCorpusFile files[] = {
            {"吾輩は猫である.txt", "a.txt", "桜の花が咲いた。吾輩は猫である。\n"},
            {"短編 集/羅生門.txt", "sub/b.txt", "猫と桜と犬。桜が散る。\n"},
            {"𠮷野 家.txt", "c.txt", "猫が三匹、猫と猫。\n"},
            {"図書.zip", "d.zip", StoredZip("文書/桜.txt", "桜の下で猫が寝る。\n")},
        };
        for (const TCorpusFile &file : files) {
            Write(named + u'/' + QString::fromUtf8(file.named), file.bytes);
            Write(plain + u'/' + QString::fromUtf8(file.plain),
                  file.bytes.rfind("PK", 0) == 0 ? StoredZip("doc/d.txt", "桜の下で猫が寝る。\n") : file.bytes);
        }
        TService japanese(In("山田太郎/𠮷田/索引"), {named});
        TService ascii(In("ascii/index"), {plain});
        QVERIFY(japanese.Port() > 0 && ascii.Port() > 0);
        QVERIFY(japanese.WaitIdle() && ascii.WaitIdle());

        // 桜 and 猫 as strings, 咲く by lemma: in 3, 4 and 1 documents, 4, 6
        // and 1 times.
        struct TAsked {
            const char *query;
            long long documents;
            long long occurrences;
        };
        const TAsked asked[] = {{"k=%E6%A1%9C", 3, 4}, {"k=%E7%8C%AB", 4, 6}, {"k=%E5%92%B2%E3%81%8F&by=lemma", 1, 1}};
        for (const TAsked &count : asked) {
            const std::string compare = std::string("/compare?format=json&") + count.query;
            const nlohmann::json row = japanese.Json(compare)["keywords"][0];
            const nlohmann::json expected = ascii.Json(compare)["keywords"][0];
            QVERIFY2(row["documents"] == expected["documents"] && row["occurrences"] == expected["occurrences"],
                     (row.dump() + " " + expected.dump()).c_str());
            QVERIFY2(row["documents"] == count.documents && row["occurrences"] == count.occurrences,
                     row.dump().c_str());
        }
        const nlohmann::json sources = japanese.Json("/hittally/sources")["sources"];
        QCOMPARE(sources.size(), std::size_t(1));
        QCOMPARE(QDir::fromNativeSeparators(QString::fromStdString(sources[0]["path"].get<std::string>())), named);

        const std::string exported = japanese.Get("/export?q=%E7%8C%AB&format=tsv");
        for (const char *title : {"吾輩は猫である.txt", "羅生門.txt", "𠮷野 家.txt", "桜.txt"})
            QVERIFY2(exported.find(std::string("\n青空文庫\t") + title + "\t") != std::string::npos, exported.c_str());

        const QString kept = In("山田太郎/𠮷田/索引-kept");
        const auto run = [&kept](const QStringList &arguments) {
            QProcess program;
            program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                          QStringList{u"--db"_qs, kept, u"--port"_qs, u"1"_qs} + arguments);
            program.waitForFinished(60000);
            // Standard output is text on Windows: its line ends are CR LF.
            return std::pair(program.exitCode(), program.readAllStandardOutput().replace("\r\n", "\n"));
        };
        QCOMPARE(run({u"--add"_qs, named}).first, 0);
        QCOMPARE(run({u"--list"_qs}), std::pair(0, named.toUtf8() + "\twhole\n"));
        QCOMPARE(run({u"--remove"_qs, named}).first, 0);
        QCOMPARE(run({u"--list"_qs}), std::pair(0, QByteArray()));
    }

    // What surrounds a keyword, cut at a limit, is the head of the whole
    // list (rows of equal count in the order of their text), in every list
    // and format; lines sorted by a word of their context go on comparing
    // the words beyond the third.
    void listsAndSortsAsShipped()
    {
        const QString lists = In("lists");
        Write(lists + u"/words.txt"_qs, "兎 山 。\n兎 原 。\n山 鳥 。\n原 鳥 。\n狐山。\n狐原。\n");
        Write(lists + u"/sort.txt"_qs, "猫は、それゆえ走る。\n猫は、それから歩く。\n");
        TService service(In("lists-db"), {lists});
        QVERIFY(service.Port() > 0);
        QVERIFY(service.WaitIdle());
        struct TList {
            const char *query;
            const char *list;
            const char *text;
        };
        const TList asked[] = {
            {"q=%E5%85%8E", "following", "text"},                     // 兎: 原 and 山 tie
            {"q=%E9%B3%A5", "preceding", "text"},                     // 鳥: 原 and 山 tie
            {"q=%E7%8B%90&unit=chars", "following", "text"},          // 狐: 原 and 山 tie
            {"q=%E5%85%8E&min=1", "collocates", "word"},              // 兎: 。, then 原 and 山
            {"q=%E5%85%8E&min=1&sort=logdice", "collocates", "word"}, // the same by logDice
        };
        for (const TList &list : asked) {
            const std::string path = std::string("/around?") + list.query + "&format=json&limit=";
            const nlohmann::json whole = service.Json(path + "100");
            QVERIFY2(whole.is_object() && whole[list.list].size() >= 2, list.query);
            std::vector<std::string> all;
            for (const nlohmann::json &row : whole[list.list])
                all.push_back(row[list.text].get<std::string>());
            for (std::size_t limit = 1; limit < all.size(); ++limit) {
                const nlohmann::json cut = service.Json(path + std::to_string(limit));
                std::vector<std::string> head;
                for (const nlohmann::json &row : cut[list.list])
                    head.push_back(row[list.text].get<std::string>());
                QCOMPARE(head, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(limit)));
            }
            // The tables say the same: the first row of a list cut at one.
            const std::string csv =
                service.Get(std::string("/around?") + list.query + "&list=" + list.list + "&format=csv&limit=1");
            const std::size_t second = csv.find("\r\n") + 2;
            QVERIFY2(csv.compare(second, all.front().size() + 1, all.front() + ",") == 0, csv.c_str());
        }
        // Each of these lists has rows of equal count at its first cut.
        QCOMPARE(service.Json("/around?q=%E5%85%8E&format=json")["following"][0]["text"].get<std::string>(),
                 std::string("原"));

        // 猫 sorted by the word to its right: は、それ tie; から before ゆえ.
        const std::string cat = "q=%E7%8C%AB&sort=R1";
        const QList<QByteArray> exported =
            QByteArray::fromStdString(service.Get("/export?" + cat + "&format=tsv")).split('\n');
        QCOMPARE(exported.size(), 4); // the head, two lines and the last line break
        QVERIFY2(exported[1].split('\t').value(4).startsWith("は、それから"), exported[1].constData());
        QVERIFY2(exported[2].split('\t').value(4).startsWith("は、それゆえ"), exported[2].constData());
        const std::string page = service.Get("/hws/search?" + cat);
        const std::size_t after = page.find("<td class=\"after\">は、それから");
        QVERIFY2(after != std::string::npos, page.c_str());
        QVERIFY(after < page.find("<td class=\"after\">は、それゆえ"));
    }
};

QTEST_GUILESS_MAIN(TestBuiltService)
#include "test_builtservice.moc"
