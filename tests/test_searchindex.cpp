// The results service's index: counts compared with a brute-force count
// over the same texts, in every format and encoding it reads; keywords that
// look like query syntax; bad files; updates, and a run killed midway.
#include "ReferenceSearch.h"
#include "index/FirstLists.h"
#include "index/GroongaDatabase.h"
#include "index/IndexUpdate.h"
#include "owner/OwnerKey.h"
#include "service/pages/ConcordanceExport.h"
#include "service/pages/Pages.h"
#include "service/pages/ResultsPage.h"
#include "service/search/ServedIndex.h"
#include "text/CodePage932.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <groonga.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string Encoded(const std::string &utf8, const char *charset)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    const int32_t size = text.extract(0, text.length(), nullptr, 0, charset);
    std::string out(static_cast<std::size_t>(size), '\0');
    text.extract(0, text.length(), out.data(), size, charset);
    return out;
}

void Write(const QString &path, const std::string &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    if (path.endsWith(u".gz"_qs)) {
        gzFile file = gzopen(QFile::encodeName(path).constData(), "wb");
        gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(file);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string Path(const QTemporaryDir &dir, const char *name = "")
{
    return QFile::encodeName(dir.filePath(QString::fromUtf8(name))).toStdString();
}

// A corpus in every format and encoding the reader knows: the files, and
// the text a reader of each document sees.
struct TFixture {
    QTemporaryDir corpus;
    QTemporaryDir db;
    std::vector<std::u32string> texts;

    void Add(const char *name, const std::string &bytes, const std::vector<std::string> &seen)
    {
        Write(corpus.filePath(QString::fromUtf8(name)), bytes);
        for (const std::string &text : seen)
            texts.push_back(reference::Normalized(text));
    }

    TFixture()
    {
        Add("plain/utf8.txt", "ファイルを一覧表示する ls コマンド。tools と abc123。", {});
        texts.push_back(reference::Normalized("ファイルを一覧表示する ls コマンド。tools と abc123。"));
        const std::string sjis = "日本語のファイル名を表示します。C++ プログラム";
        Add("plain/sjis.txt", Encoded(sjis, "windows-31j"), {sjis});
        const std::string euc = "ディレクトリの内容を表示。e-mail で連絡する東京の会社";
        Add("plain/eucjp.txt", Encoded(euc, "EUC-JP"), {euc});
        const std::string jis = "東京都の日本語文書です。tool を使う";
        Add("plain/jis.txt", Encoded(jis, "ISO-2022-JP"), {jis});
        const std::string halfwidth = "半角ｶﾀｶﾅとＡＢＣ全角";
        Add("plain/utf16le.txt", "\xFF\xFE" + Encoded(halfwidth, "UTF-16LE"), {halfwidth});
        // Blanks between runs of different kinds, which tokens alone do not
        // show: "ls -l" is not "ls-l", "る 。" not "る。".
        const std::string blanks = "ls -l と ls-l、x_y は x _y。する 。 それ 、定義 e.g. a+b ＝ 1,000 円（税込） "
                                   "--all ...";
        Add("plain/blanks.txt", blanks, {blanks});
        const std::string kyoto = "京都のディレクトリ 3.14 と C#";
        Add("plain/utf16be.txt", "\xFE\xFF" + Encoded(kyoto, "UTF-16BE"), {kyoto});
        Add("notes.md",
            "# 見出し\n\n**ファイル** の説明 OR \"quoted\" back\\slash -minus +plus (paren) *star @at "
            "text:表示 _key",
            {"# 見出し\n\n**ファイル** の説明 OR \"quoted\" back\\slash -minus +plus (paren) *star @at text:表示 "
             "_key"});
        // Scripts, styles, comments and the head are not text a reader sees.
        Add("site/page.html",
            Encoded("<html><head><meta charset=\"Shift_JIS\"><title>ページ題名</title><style>.秘密{}</style>"
                    "<script>var 隠し = 1;</script></head><body><!-- 秘密 --><p>表示される<b>日本語</b>の本文</p>"
                    "</body></html>",
                    "windows-31j"),
            {"表示される日本語の本文"});
        Add("man/ja/man1/tool.1.gz",
            ".TH TOOL 1\n.SH 名前\ntool \\- ファイルを\\fB表示\\fRする\n.\\\" 秘密のコメント\n.B ls\n",
            {"名前\ntool - ファイルを表示する\nls\n"});
        Add("data/docs.jsonl",
            "{\"title\":\"一\",\"text\":\"日本語の文書 ls\"}\n{\"title\":\"二\",\"text\":\"ファイル tools\"}\n"
            "{not json\n{\"text\":\"題名なし 表示\"}\n[1,2]\n{\"id\":7,\"body\":\"本文だけ\"}\n"
            // 東京都's bigrams, apart: no 東京都.
            "{\"title\":\"散在\",\"text\":\"京都の話と東京の話\"}\n"
            // Marks that join the character before, and a character that
            // normalises to two.
            "{\"text\":\"濁点は か\u3099き、ｶﾞｷﾞ、ﾊﾟﾝ\"}\n{\"text\":\"㍻の話\"}\n"
            // Runs of one symbol, whose bigrams are all the same token.
            "{\"text\":\"区切り -- と --- と ----------\"}\n{\"text\":\"線 --- と ー ーー\"}\n"
            // A symbol before many different characters, after words and
            // after kanji, and apart from them.
            "{\"text\":\"関数g(x) と h と h(あ (い (う (え (お (か (き (く (け (こ (さ (し (す (せ (そ (た (ち (つ\"}\n"
            "{\"text\":\"記号 g と h 数(あ (い (う (え (お (か (き (く (け (こ (さ (し (す (せ (そ (た (ち (つ x)\"}\n"
            "{\"text\":\"vimの話 のあ のい のう のえ のお のか のき のく のけ のこ のさ のし のす のせ のそ のた\"}\n"
            // Words of other scripts, whole as Latin ones are.
            "{\"text\":\"café cafés CAFÉ, maría y maria; Straße strasse; Москва москвы αβγ αβ γ 한국어 한국 1٢3 "
            "д7\"}\n",
            {"日本語の文書 ls", "ファイル tools", "題名なし 表示", "京都の話と東京の話", "濁点は か\u3099き、ｶﾞｷﾞ、ﾊﾟﾝ",
             "㍻の話", "区切り -- と --- と ----------", "線 --- と ー ーー",
             "関数g(x) と h と h(あ (い (う (え (お (か (き (く (け (こ (さ (し (す (せ (そ (た (ち (つ",
             "記号 g と h 数(あ (い (う (え (お (か (き (く (け (こ (さ (し (す (せ (そ (た (ち (つ x)",
             "vimの話 のあ のい のう のえ のお のか のき のく のけ のこ のさ のし のす のせ のそ のた",
             "café cafés CAFÉ, maría y maria; Straße strasse; Москва москвы αβγ αβ γ 한국어 한국 1٢3 д7"});
        Add("data/more.jsonl.gz", "{\"title\":\"圧縮\",\"text\":\"圧縮された日本語 abc\"}\n", {"圧縮された日本語 abc"});
        Add("compressed.txt.gz", "圧縮テキストのファイル", {"圧縮テキストのファイル"});
    }
};

TIndexProgress Quiet(QStringList *skipped = nullptr)
{
    TIndexProgress progress;
    progress.advanced = [](long long, long long) {};
    progress.skipped = [skipped](const std::string &what, const std::string &why) {
        if (skipped)
            *skipped << QString::fromStdString(what + ": " + why);
    };
    return progress;
}

} // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<TFixture> fixture;
    std::unique_ptr<TIndexSet> index;

    void CompareWithReference(const QString &keyword)
    {
        const std::string k = keyword.toStdString();
        const long long expected = reference::Count(fixture->texts, KeywordTerms(k));
        QCOMPARE(index->Search(k).count, expected);
        CompareOccurrences(k);
    }

    // How many times a keyword of one term occurs, as by brute force; one
    // of several terms is not counted so.
    void CompareOccurrences(const std::string &k)
    {
        TSearchResult found = index->Search(k);
        index->CountOccurrences(k, found);
        const std::vector<std::string> terms = KeywordTerms(k);
        const long long expected = terms.size() == 1 ? reference::Occurrences(fixture->texts, terms[0]) : -1;
        QVERIFY2(found.occurrences == expected,
                 qPrintable(QString::fromStdString(k + ": ") + QString::number(found.occurrences) + u" not "_qs +
                            QString::number(expected)));
        // Counted together, the same count and occurrences.
        const TSearchResult both = index->Counts(k);
        QVERIFY2(both.count == reference::Count(fixture->texts, terms) && both.occurrences == expected, k.c_str());
    }

    // The count as by brute force, every match listed with the places the
    // terms occur, and the second page going on from the first.
    void CompareListing(const std::string &k)
    {
        const long long expected = reference::Count(fixture->texts, KeywordTerms(k));
        const TSearchResult found = index->Search(k, 0, 100);
        QVERIFY2(found.count == expected, qPrintable(QString::fromStdString(k + ": ") + QString::number(found.count) +
                                                     u" not "_qs + QString::number(expected)));
        QCOMPARE(static_cast<long long>(found.first.size()), expected);
        for (const TFoundDocument &document : found.first)
            QVERIFY2(!index->Document(document.id, k)->concordance.lines.empty(), k.c_str());
        if (expected > 1)
            QCOMPARE(index->Search(k, 1, 100).first.at(0).id, found.first.at(1).id);
        CompareOccurrences(k);
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<TFixture>();
        QStringList skipped;
        // Shards of a few documents each: every count is a sum over shards.
        const TIndexSummary summary = UpdateIndex(Path(fixture->db), {Path(fixture->corpus)}, Quiet(&skipped), 100);
        QCOMPARE(summary.added, 13LL);
        const std::string generation = CurrentGeneration(SourceFolder(Path(fixture->db), Path(fixture->corpus)));
        QVERIFY(GenerationShards(generation).size() > 4);
        QCOMPARE(summary.skipped, 0LL);
        const QString lines = QDir(fixture->corpus.path()).filePath(u"data/docs.jsonl"_qs);
        QCOMPARE(skipped, (QStringList{lines + u": 2 lines that are no JSON object"_qs,
                                       lines + u": 1 line without a \"text\" string (fields found: body, id)"_qs}));
        index = TIndexSet::Open(Path(fixture->db));
        QCOMPARE(index->DocumentCount(), static_cast<long long>(fixture->texts.size()));
    }

    void cleanupTestCase()
    {
        index.reset();
        fixture.reset();
    }

    void countsAreExact_data()
    {
        QTest::addColumn<QString>("keyword");
        for (const char *k : {"ファイル", "日本語", "表示",        "ディレクトリ", "京都",
                              "東京",     "京",     "ｶﾀｶﾅ",        "カタカナ",     "ＡＢＣ",
                              "abc",      "ABC",    "ls",          "tool",         "tools",
                              "c++",      "c",      "e",           "mail",         "3.14",
                              "3",        "c#",     "ファイル ls", "日本語　ls",   "表示 ファイル 日本語",
                              "圧縮",     "隠し",   "秘密",        "題名",         "存在しない",
                              "の",       "ル",     "abc123",      "14",           "123",
                              "ABC abc",  "TOOL"})
            QTest::newRow(k) << QString::fromUtf8(k);
        // A no-break space is no place to split a keyword, but a blank in
        // the text; and a term too long to walk.
        QTest::newRow("no-break space") << u"ls\u00A0-l"_qs;
        QTest::newRow("no-break space before 。") << u"る\u00A0。"_qs;
        QTest::newRow("long term") << QString(200, u'の');
    }

    void countsAreExact()
    {
        QFETCH(QString, keyword);
        CompareWithReference(keyword);
    }

    // One-character keywords are counted apart from the text index (as the
    // index is loaded): every character of the corpus, and a few in none of
    // it, count exactly, and the documents listed hold them.
    void everyCharacterCountsExactly()
    {
        std::set<char32_t> characters = {U'鬱', U'ゑ', U'ヶ', U'ｶ', U'Ａ'};
        for (const std::u32string &text : fixture->texts)
            characters.insert(text.begin(), text.end());
        int checked = 0;
        for (const char32_t c : characters) {
            if (c < 0x80 || c == U'\u3000') // one ASCII character is a word of its own
                continue;
            const QString keyword = QString::fromUcs4(&c, 1);
            const std::string k = keyword.toStdString();
            const long long expected = reference::Count(fixture->texts, KeywordTerms(k));
            const TSearchResult found = index->Search(k, 0, 100);
            QVERIFY2(found.count == expected, qPrintable(keyword + u": "_qs + QString::number(found.count)));
            QCOMPARE(static_cast<long long>(found.first.size()), expected);
            for (const TFoundDocument &document : found.first)
                QVERIFY2(!index->Document(document.id, k)->concordance.lines.empty(), qPrintable(keyword));
            if (expected > 1) {
                const TSearchResult second = index->Search(k, 1, 100);
                QCOMPARE(second.first.at(0).id, found.first.at(1).id);
            }
            CompareOccurrences(k);
            ++checked;
        }
        QVERIFY(checked > 60);
    }

    // Runs of kana and kanji are counted from their bigrams' posting lists
    // (one bigram, or several at consecutive positions): every run of two
    // to six characters in the corpus, and runs found in no document or
    // only across a space, a line break or a change of script.
    void everyRunCountsExactly()
    {
        std::set<std::u32string> runs = {U"ゑゑ", U"鬱鬱", U"本語の文", U"日本語文書", U"書ディ", U"話題名"};
        for (const std::u32string &text : fixture->texts)
            for (std::size_t length = 2; length <= 6; ++length)
                for (std::size_t i = 0; i + length <= text.size(); ++i) {
                    const std::u32string run = text.substr(i, length);
                    if (std::all_of(run.begin(), run.end(), [](char32_t c) { return c >= 0x3000; }))
                        runs.insert(run);
                }
        runs.insert(U"ｶﾀｶﾅ"); // half-width, normalised to full width
        int checked = 0;
        for (const std::u32string &run : runs) {
            CompareListing(QString::fromUcs4(run.data(), static_cast<qsizetype>(run.size())).toStdString());
            ++checked;
        }
        QVERIFY(checked > 200);
    }

    // Every piece of every text, as it stands and with its blanks taken
    // out (a keyword no text holds, whose tokens do), and pairs of pieces
    // as two terms: counted, listed and paged as by brute force.
    void everyPieceOfTextCountsExactly()
    {
        std::set<std::u32string> pieces;
        for (const std::u32string &text : fixture->texts)
            for (std::size_t length = 1; length <= 8; ++length)
                for (std::size_t i = 0; i + length <= text.size(); ++i) {
                    std::u32string piece = text.substr(i, length);
                    std::erase_if(piece, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\u3000'; });
                    if (!piece.empty())
                        pieces.insert(piece);
                }
        std::vector<std::string> keywords;
        keywords.reserve(pieces.size() * 2);
        for (const std::u32string &piece : pieces)
            keywords.push_back(QString::fromUcs4(piece.data(), static_cast<qsizetype>(piece.size())).toStdString());
        const std::size_t single = keywords.size();
        for (std::size_t i = 0; i < single; i += 7)
            keywords.push_back(keywords[i] + " " + keywords[(i * 31 + 5) % single]);
        for (const std::string &k : keywords)
            CompareListing(k);
        QVERIFY(keywords.size() > 1500);
    }

    // Words of every script but Japanese are whole in every path: the
    // count, the occurrences (counted with it and apart), the lines of each
    // document found, and the export of every line.
    void wordEdgesAreOneInEveryPath_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("occurrences");
        QTest::newRow("café, not in cafés") << u"café"_qs << 1 << 2;
        QTest::newRow("cafés") << u"cafés"_qs << 1 << 1;
        QTest::newRow("the start of café") << u"caf"_qs << 0 << 0;
        QTest::newRow("maría") << u"maría"_qs << 1 << 1;
        QTest::newRow("the end of maría") << u"ría"_qs << 0 << 0;
        QTest::newRow("straße") << u"STRASSE"_qs << 1 << 1;
        QTest::newRow("ß kept apart") << u"straße"_qs << 1 << 1;
        QTest::newRow("Москва, not москвы") << u"москва"_qs << 1 << 1;
        QTest::newRow("the start of Москва") << u"Моск"_qs << 0 << 0;
        QTest::newRow("αβ, not in αβγ") << u"αβ"_qs << 1 << 1;
        QTest::newRow("β inside words") << u"β"_qs << 0 << 0;
        QTest::newRow("γ alone") << u"γ"_qs << 1 << 1;
        QTest::newRow("Hangul read by character") << u"한국"_qs << 1 << 2;
        QTest::newRow("digits of another script") << u"1٢3"_qs << 1 << 1;
        QTest::newRow("a digit inside digits") << u"٢"_qs << 0 << 0;
        QTest::newRow("a letter beside a digit") << u"д"_qs << 1 << 1;
        QTest::newRow("a digit beside a letter") << u"7"_qs << 1 << 1;
        QTest::newRow("both") << u"д7"_qs << 1 << 1;
    }

    void wordEdgesAreOneInEveryPath()
    {
        QFETCH(QString, keyword);
        QFETCH(int, documents);
        QFETCH(int, occurrences);
        const std::string k = keyword.toStdString();
        const TSearchResult found = index->Search(k, 0, 100);
        QCOMPARE(found.count, static_cast<long long>(documents));
        QCOMPARE(reference::Count(fixture->texts, {k}), static_cast<long long>(documents));
        QCOMPARE(reference::Occurrences(fixture->texts, k), static_cast<long long>(occurrences));
        CompareOccurrences(k);
        QCOMPARE(index->Counts(k).occurrences, static_cast<long long>(occurrences));
        long long lines = 0;
        for (const TFoundDocument &document : found.first)
            lines += static_cast<long long>(index->Document(document.id, k)->concordance.lines.size());
        QCOMPARE(lines, static_cast<long long>(occurrences));
        TConcordanceExport exported(k, '\t', 1000, {});
        std::string table;
        TServedIndex served(Path(fixture->db));
        const TCorpusSearch corpus = SearchIn(served);
        for (std::string part; !(part = exported.Next(corpus)).empty();)
            table += part;
        QCOMPARE(std::count(table.begin(), table.end(), '\n') - 1, static_cast<long long>(occurrences));
    }

    // Answers are kept for keywords asked again; the oldest make room.
    void answersAreKeptForKeywordsAskedAgain()
    {
        const TSearchResult first = index->Search("ファイル", 1, 2);
        const TSearchResult second = index->Search("ファイル", 2, 2);
        QCOMPARE(second.first.at(0).id, first.first.at(1).id);
        for (std::size_t i = 0; i < TIndexSet::KeptAnswers + 5; ++i)
            QCOMPARE(index->Search("ゑゑ" + std::to_string(i)).count, 0LL);
        const TSearchResult again = index->Search("ファイル", 1, 2);
        QCOMPARE(again.count, first.count);
        QCOMPARE(again.first.at(1).id, first.first.at(1).id);
        QCOMPARE(index->Search("ファイル", 1, 2).first.at(0).title, first.first.at(0).title);
    }

    // Whatever a keyword holds is matched as characters.
    void keywordsAreText_data()
    {
        QTest::addColumn<QString>("keyword");
        for (const char *k : {"\"quoted\"",
                              "\"",
                              "back\\slash",
                              "\\",
                              "OR",
                              "ファイル OR 存在しない",
                              "-minus",
                              "-",
                              "+plus",
                              "(paren)",
                              "(",
                              "*star",
                              "*",
                              "@at",
                              "text:表示",
                              "_key",
                              "text @ \"x\"",
                              "ファイル*",
                              "表示)",
                              "'",
                              "&&",
                              "||"})
            QTest::newRow(k) << QString::fromUtf8(k);
    }

    void keywordsAreText()
    {
        QFETCH(QString, keyword);
        CompareWithReference(keyword);
    }

    // Where the terms occur, as the document has them, the match in the
    // middle of up to 40 characters either side.
    void concordanceLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("lines"); // before|match|after
        QTest::addColumn<int>("occurrences");
        QTest::newRow("two places") << u"今日はファイルを開く。明日もファイル。"_qs << QStringList{u"ファイル"_qs} << 10
                                    << QStringList{u"今日は|ファイル|を開く。明日もファイル。"_qs,
                                                   u"今日はファイルを開く。明日も|ファイル|。"_qs}
                                    << 2;
        QTest::newRow("widths and case") << u"ＡＢＣ と abc と Abc"_qs << QStringList{u"abc"_qs} << 10
                                         << QStringList{u"|ＡＢＣ| と abc と Abc"_qs, u"ＡＢＣ と |abc| と Abc"_qs,
                                                        u"ＡＢＣ と abc と |Abc|"_qs}
                                         << 3;
        QTest::newRow("whole words") << u"tools ls lsof ls"_qs << QStringList{u"ls"_qs} << 10
                                     << QStringList{u"tools |ls| lsof ls"_qs, u"tools ls lsof |ls|"_qs} << 2;
        QTest::newRow("a combining voiced mark")
            << u"か\u3099ぎ"_qs << QStringList{u"が"_qs} << 10 << QStringList{u"|か\u3099|ぎ"_qs} << 1;
        QTest::newRow("half-width katakana")
            << u"ﾌｧｲﾙ名"_qs << QStringList{u"ファイル"_qs} << 10 << QStringList{u"|ﾌｧｲﾙ|名"_qs} << 1;
        QTest::newRow("forty either side")
            << QString(50, u'あ') + u"猫"_qs + QString(50, u'い') << QStringList{u"猫"_qs} << 10
            << QStringList{QString(40, u'あ') + u"|猫|"_qs + QString(40, u'い')} << 1;
        QTest::newRow("line breaks as spaces")
            << u"一行目\n猫\r\n三行目"_qs << QStringList{u"猫"_qs} << 10 << QStringList{u"一行目 |猫|  三行目"_qs} << 1;
        QTest::newRow("every term, in order")
            << u"猫と犬と猫"_qs << QStringList{u"猫"_qs, u"犬"_qs} << 10
            << QStringList{u"|猫|と犬と猫"_qs, u"猫と|犬|と猫"_qs, u"猫と犬と|猫|"_qs} << 3;
        QTest::newRow("more than listed")
            << u"猫猫猫"_qs << QStringList{u"猫"_qs} << 1 << QStringList{u"|猫|猫猫"_qs} << 3;
        QTest::newRow("overlapping terms") << u"ファイル名"_qs << QStringList{u"ファイル"_qs, u"イル名"_qs} << 10
                                           << QStringList{u"|ファイル|名"_qs} << 1;
        QTest::newRow("broken UTF-8 read as U+FFFD")
            << u"\uFFFD猫"_qs << QStringList{u"猫"_qs} << 10 << QStringList{u"\uFFFD|猫|"_qs} << 1;
        QTest::newRow("none") << u"犬"_qs << QStringList{u"猫"_qs} << 10 << QStringList{} << 0;
    }

    void concordanceLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QFETCH(int, limit);
        QFETCH(QStringList, lines);
        QFETCH(int, occurrences);
        std::vector<std::string> t;
        for (const QString &term : terms)
            t.push_back(term.toStdString());
        std::string bytes = text.toStdString();
        if (QTest::currentDataTag() == QByteArray("broken UTF-8 read as U+FFFD"))
            bytes = "\xE3\x81" + bytes.substr(3); // a character cut short
        const TConcordance found = FindConcordance(bytes, t, static_cast<std::size_t>(limit));
        QStringList got;
        for (const TConcordanceLine &line : found.lines)
            got << QString::fromStdString(line.before + "|" + line.match + "|" + line.after);
        QCOMPARE(got, lines);
        QCOMPARE(found.occurrences, static_cast<long long>(occurrences));
    }

    void anEmptyKeywordCountsEveryDocument()
    {
        QCOMPARE(index->Search("  \xE3\x80\x80 ").count, index->DocumentCount());
    }

    void resultsListTheFirstDocuments()
    {
        const TSearchResult found = index->Search("ファイル", 0, 3);
        QCOMPARE(found.first.size(), std::size_t(3));
        QCOMPARE(found.documents, index->DocumentCount());
        std::set<long long> ids;
        for (const TFoundDocument &document : found.first) {
            QVERIFY(!document.title.empty());
            QVERIFY(!document.source.empty());
            QVERIFY(!document.lines.empty() && document.lines.size() <= TSearchIndex::ListedLines);
            QCOMPARE(QString::fromStdString(document.lines[0].match), u"ファイル"_qs);
            ids.insert(document.id);
            // The document view finds every place, the listed ones first.
            const std::optional<TDocumentView> view = index->Document(document.id, "ファイル");
            QVERIFY(view);
            QCOMPARE(view->title, document.title);
            QCOMPARE(view->concordance.lines[0].before, document.lines[0].before);
            QVERIFY(view->concordance.occurrences >= static_cast<long long>(document.lines.size()));
        }
        // The next page lists the ones after.
        const TSearchResult next = index->Search("ファイル", 3, 3);
        QCOMPARE(next.count, found.count);
        QCOMPARE(next.start, 3LL);
        for (const TFoundDocument &document : next.first)
            QVERIFY(!ids.count(document.id));
        QVERIFY(index->Search("ファイル", found.count).first.empty());
        QVERIFY(!index->Document(0, "x"));
        QVERIFY(!index->Document(1LL << 40, "x"));
        QVERIFY(!index->Document(-1, "x"));
        const TSearchResult page = index->Search("題名");
        QCOMPARE(page.first.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(page.first[0].title), u"docs.jsonl#4"_qs);
        // A page's title is its <title>, a manual page's its name and section.
        QCOMPARE(QString::fromStdString(index->Search("本文").first.at(0).title), u"ページ題名"_qs);
        QCOMPARE(QString::fromStdString(index->Search("名前").first.at(0).title), u"TOOL(1)"_qs);
    }

    void eightClientsAtOnce()
    {
        TServedIndex served(Path(fixture->db));
        TPageContext pages(SearchIn(served));
        TResultsService service(LoadOrMakeOwnerKey());
        ServePages(service, pages);
        const int port = service.Start();
        QVERIFY(port > 0);
        const std::vector<std::string> keywords = {"ファイル", "日本語", "ls", "tools", "東京", "abc", "表示", "c++"};
        std::vector<std::string> expected;
        expected.reserve(keywords.size());
        for (const std::string &k : keywords)
            expected.push_back(WithSeparators(index->Search(k).count));
        std::atomic<int> wrong{0};
        std::vector<std::thread> clients;
        for (std::size_t c = 0; c < 8; ++c)
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                for (int round = 0; round < 10; ++round) {
                    const std::size_t k = (c + static_cast<std::size_t>(round)) % keywords.size();
                    const auto answer = client.Get("/hws/search", httplib::Params{{"q", keywords[k]}},
                                                   {{OwnerKeyHeader, ReadOwnerKey()}});
                    if (!answer ||
                        answer->body.find(cp932::FromUtf8("約 <b>" + expected[k] + "</b>")) == std::string::npos)
                        ++wrong;
                }
            });
        for (std::thread &client : clients)
            client.join();
        QCOMPARE(wrong.load(), 0);
    }
};

// Updates, bad files and interrupted runs, each on a corpus of its own.
class TestIndexLife : public QObject {
    Q_OBJECT

private slots:
    // The index holds the user's documents: only the user can read it,
    // whatever umask it was made under, and an index made with looser
    // modes is mended by the next run.
    void theIndexIsTheOwnersAlone_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
    }

    void theIndexIsTheOwnersAlone()
    {
#ifdef _WIN32
        QSKIP("on Windows who may read the index is its access lists, which the umask and mode bits here are not");
#else
        QFETCH(int, mask);
        QTemporaryDir corpus;
        QTemporaryDir scratch;
        const std::string db = Path(scratch, "index");
        Write(corpus.filePath(u"a.txt"_qs), "社外秘の話");
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        UpdateIndex(db, {Path(corpus)}, Quiet());
        Write(corpus.filePath(u"b.txt"_qs), "二つ目の話");
        ::chmod((db + "/lock").c_str(), 0644); // as an older index left it
        UpdateIndex(db, {Path(corpus)}, Quiet());
        ::umask(before);
        int files = 0;
        const auto check = [&files](const std::filesystem::path &path) {
            struct stat st {};
            QVERIFY(::lstat(path.c_str(), &st) == 0);
            if (S_ISLNK(st.st_mode))
                return;
            const mode_t expected = S_ISDIR(st.st_mode) ? 0700 : 0600;
            QVERIFY2((st.st_mode & 07777) == expected, qPrintable(QString::fromStdString(path.string()) +
                                                                  QStringLiteral(" %1").arg(st.st_mode & 07777, 0, 8)));
            files += S_ISREG(st.st_mode);
        };
        check(db);
        for (const auto &entry : std::filesystem::recursive_directory_iterator(db))
            check(entry.path());
        QVERIFY(files > 5);
        QCOMPARE(TIndexSet::Open(db)->Search("話").count, 2LL);
#endif
    }

    void updatesReadOnlyWhatChanged()
    {
        QTemporaryDir corpus;
        QTemporaryDir db;
        // A symbol before many characters: the places it takes are kept
        // in a list of their own, which follows the changes too.
        const std::string symbols = " g(あ (い (う (え (お (か (き (く (け (こ (さ (し (す (せ (そ (た";
        Write(corpus.filePath(u"a.txt"_qs), "りんごの話" + symbols);
        Write(corpus.filePath(u"b.txt"_qs), "みかんの話");
        Write(corpus.filePath(u"c.txt"_qs), "ぶどうの話 g(x)");
        // Most of the text stays: what changes goes into the index in place.
        std::string unchanged;
        for (int i = 0; i < 300; ++i)
            unchanged += "長い文書。";
        Write(corpus.filePath(u"e.txt"_qs), unchanged);
        // std::filesystem of the Windows build reads and sets a file's time
        // in whole seconds, where the system keeps it to 100 ns: b is given
        // a time of whole seconds first, which it can set back exactly.
        const std::filesystem::path b = corpus.filePath(u"b.txt"_qs).toStdU16String();
        std::filesystem::last_write_time(b, std::filesystem::last_write_time(b) - std::chrono::seconds(10));
        UpdateIndex(Path(db), {Path(corpus)}, Quiet());
        const std::string first = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));

        // Nothing changed: nothing is touched, not even the generation.
        TIndexSummary summary = UpdateIndex(Path(db), {Path(corpus)}, Quiet());
        QCOMPARE(summary.added + summary.updated + summary.removed + summary.skipped, 0LL);
        QCOMPARE(CurrentGeneration(SourceFolder(Path(db), Path(corpus))), first);

        // a changes; b gets new text of the same size and time, which only
        // shows if it is read; c goes; d comes.
        const std::filesystem::file_time_type before = std::filesystem::last_write_time(b);
        Write(corpus.filePath(u"a.txt"_qs), "りんごとなしの話" + symbols);
        Write(corpus.filePath(u"b.txt"_qs), "いちごの話");
        std::filesystem::last_write_time(b, before);
        QVERIFY(QFile::remove(corpus.filePath(u"c.txt"_qs)));
        Write(corpus.filePath(u"d.txt"_qs), "ももの話 g(y) f(z)");
        summary = UpdateIndex(Path(db), {Path(corpus)}, Quiet());
        QCOMPARE(summary.added, 1LL);
        QCOMPARE(summary.updated, 1LL);
        QCOMPARE(summary.removed, 1LL);
        QCOMPARE(summary.documents, 4LL);
        QCOMPARE(QString::fromStdString(SummaryLine(summary)),
                 u"index: 4 documents; files added 1, updated 1, removed 1, skipped 0"_qs);
        auto index = TIndexSet::Open(Path(db));
        QCOMPARE(index->Search("なし").count, 1LL);
        QCOMPARE(index->Search("ぶどう").count, 0LL);
        QCOMPARE(index->Search("もも").count, 1LL);
        QCOMPARE(index->Search("みかん").count, 1LL); // b was not read again
        QCOMPARE(index->Search("いちご").count, 0LL);
        QCOMPARE(index->Search("g(").count, 2LL);
        QCOMPARE(index->Search("f(").count, 1LL);
        // One-character counts follow the files that came, changed and went.
        for (const auto &[character, count] :
             {std::pair{"話", 3LL}, {"ご", 1LL}, {"な", 1LL}, {"ぶ", 0LL}, {"も", 1LL}, {"ち", 0LL}, {"ん", 2LL}})
            QVERIFY2(index->Search(character).count == count,
                     qPrintable(QString::fromUtf8(character) + QString::number(index->Search(character).count)));
    }

    // An index made before occurrences were kept counts documents as ever
    // and says what it does not know: a character's occurrences, and the
    // characters its text holds; a pattern it walks it still counts.
    void anIndexWithoutOccurrencesSaysSo()
    {
        QTemporaryDir corpus;
        QTemporaryDir db;
        Write(corpus.filePath(u"a.txt"_qs), "一覧を一覧する");
        Write(corpus.filePath(u"b.txt"_qs), "一つ");
        UpdateIndex(Path(db), {Path(corpus)}, Quiet());
        const std::string made = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));
        {
            grn_ctx ctx;
            grn_ctx_init(&ctx, 0);
            grn_obj *database = grn_db_open(&ctx, (made + "/db").c_str());
            QVERIFY(database);
            const char *command = "column_remove Characters occurrences";
            grn_ctx_send(&ctx, command, static_cast<unsigned int>(std::strlen(command)), 0);
            char *reply = nullptr;
            unsigned int length = 0;
            int flags = 0;
            grn_ctx_recv(&ctx, &reply, &length, &flags);
            QVERIFY(ctx.rc == GRN_SUCCESS);
            grn_obj_close(&ctx, database);
            grn_ctx_fin(&ctx);
        }
        auto index = TIndexSet::Open(Path(db));
        for (const auto &[keyword, documents, occurrences] :
             {std::tuple{"一", 2LL, -1LL}, {"一覧", 1LL, 2LL}, {"一覧 つ", 0LL, -1LL}}) {
            TSearchResult found = index->Search(keyword);
            index->CountOccurrences(keyword, found);
            QCOMPARE(found.count, documents);
            QCOMPARE(found.occurrences, occurrences);
            QCOMPARE(found.characters, -1LL);
            QCOMPARE(found.sources.at(0).characters, -1LL);
        }
    }

    // An index made before blanks and line breaks were kept cannot tell
    // "ls -l" from "ls-l": the next run reads its source again whole.
    void anIndexWithoutBlanksIsReadAgain()
    {
        QTemporaryDir corpus;
        QTemporaryDir db;
        Write(corpus.filePath(u"a.txt"_qs), "ls -l で一覧する");
        Write(corpus.filePath(u"b.txt"_qs), "ls-l と\tx\ny");
        UpdateIndex(Path(db), {Path(corpus)}, Quiet(), 10);
        const std::string made = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));
        QVERIFY(GenerationShards(made).size() > 1);
        for (const std::string &shard : GenerationShards(made)) {
            grn_ctx ctx;
            grn_ctx_init(&ctx, 0);
            grn_obj *database = grn_db_open(&ctx, (shard + "/db").c_str());
            QVERIFY(database);
            for (const char *command :
                 {"column_remove Terms text", "table_remove Terms",
                  "table_create Terms TABLE_PAT_KEY ShortText --default_tokenizer TokenBigram --normalizer "
                  "NormalizerNFKC150",
                  "column_create Terms text COLUMN_INDEX|WITH_POSITION Documents text"}) {
                grn_ctx_send(&ctx, command, static_cast<unsigned int>(std::strlen(command)), 0);
                char *reply = nullptr;
                unsigned int length = 0;
                int flags = 0;
                grn_ctx_recv(&ctx, &reply, &length, &flags);
                QVERIFY2(ctx.rc == GRN_SUCCESS, command);
            }
            grn_obj_close(&ctx, database);
            grn_ctx_fin(&ctx);
            QVERIFY(!TSearchIndex::Open(shard)->KeepsEveryCharacter());
        }
        const TIndexSummary summary = UpdateIndex(Path(db), {Path(corpus)}, Quiet(), 10);
        QCOMPARE(summary.added, 2LL);
        const std::string again = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));
        QVERIFY(again != made);
        QVERIFY(TSearchIndex::Open(again)->KeepsEveryCharacter());
        auto index = TIndexSet::Open(Path(db));
        for (const auto &[keyword, count] : {std::pair{"ls-l", 1LL},
                                             {"ls -l", 2LL},
                                             {"-lで", 0LL},
                                             {"とx", 0LL},
                                             {"xy", 0LL},
                                             {"x", 1LL},
                                             {"-l", 2LL}})
            QVERIFY2(index->Search(keyword).count == count,
                     qPrintable(QString::fromUtf8(keyword) + u": "_qs + QString::number(index->Search(keyword).count)));
    }

    void badFilesAreSkippedAndTheRunGoesOn()
    {
        QTemporaryDir corpus;
        QTemporaryDir db;
        Write(corpus.filePath(u"good.txt"_qs), "正しい文書");
        const char elf[] = {'\x7F', 'E', 'L', 'F', '\x02', '\x01', '\x01', '\0', '\0', '\0', '\0'};
        Write(corpus.filePath(u"binary.dat"_qs), std::string(elf, sizeof elf));
        Write(corpus.filePath(u"undecodable.txt"_qs), std::string(200, '\x81') + "\xFF\xFE\xFD");
        Write(corpus.filePath(u"empty.txt"_qs), "");
        Write(corpus.filePath(u"picture.png"_qs), "\x89PNG");
        Write(corpus.filePath(u"broken.txt.gz"_qs), "");
        QFile(corpus.filePath(u"broken.txt.gz"_qs)).open(QIODevice::WriteOnly);
        Write(corpus.filePath(u"truncated.txt.gz"_qs), "x");
        {
            QFile file(corpus.filePath(u"truncated.txt.gz"_qs));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03garbage-not-deflate", 29);
        }
        QStringList expected{u"binary.dat: not text"_qs,
                             u"undecodable.txt: not text"_qs,
                             u"empty.txt: empty"_qs,
                             u"picture.png: not a text document"_qs,
                             u"broken.txt.gz: empty"_qs,
                             u"truncated.txt.gz: cannot be read"_qs,
                             u"huge.txt: larger than 64 MB"_qs,
                             u"no-such-folder: no such file or folder"_qs};
#ifndef _WIN32
        // Links and a named pipe, which a Windows folder does not hold (its
        // shortcuts are files of their own).
        QVERIFY(QFile::link(corpus.filePath(u"nowhere"_qs), corpus.filePath(u"dangling"_qs)));
        QVERIFY(QFile::link(corpus.filePath(u"loop2"_qs), corpus.filePath(u"loop1"_qs)));
        QVERIFY(QFile::link(corpus.filePath(u"loop1"_qs), corpus.filePath(u"loop2"_qs)));
        QVERIFY(::mkfifo(Path(corpus, "pipe").c_str(), 0600) == 0);
        expected << u"dangling: a link that leads nowhere"_qs << u"loop1: a link that leads nowhere"_qs;
#endif
        // Two gigabytes that take no disk space where files may be sparse.
        {
            QFile big(corpus.filePath(u"huge.txt"_qs));
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(2LL * 1024 * 1024 * 1024));
        }
        QStringList skipped;
        const TIndexSummary summary =
            UpdateIndex(Path(db), {Path(corpus), Path(corpus, "no-such-folder")}, Quiet(&skipped));
        QCOMPARE(summary.added, 1LL);
        QCOMPARE(summary.documents, 1LL);
        const QString all = skipped.join(u'\n');
        for (const QString &reason : expected)
            QVERIFY2(all.contains(reason), qPrintable(all));
        QCOMPARE(summary.skipped, 7LL); // the files among them; links, pipes and folders are no files
        QCOMPARE(TIndexSet::Open(Path(db))->Search("正しい").count, 1LL);

        // Run again with nothing changed, the source keeps its generation
        // (nothing is read, its index not copied) and still names the same
        // files, but for one that could not be read for now, which is
        // tried again; one passed over that is then written afresh is read.
        const std::string served = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));
        skipped.clear();
        TIndexSummary again = UpdateIndex(Path(db), {Path(corpus)}, Quiet(&skipped));
        QCOMPARE(again.skipped, 7LL);
        QCOMPARE(again.added + again.updated, 0LL);
        QVERIFY2(skipped.join(u'\n').contains(u"binary.dat: not text"_qs), qPrintable(skipped.join(u'\n')));
        // (the one that could not be read was read again, in a new one)
        QVERIFY(CurrentGeneration(SourceFolder(Path(db), Path(corpus))) != served);
        QFile::remove(corpus.filePath(u"truncated.txt.gz"_qs));
        const std::string kept = CurrentGeneration(SourceFolder(Path(db), Path(corpus)));
        for (int run = 0; run < 2; ++run) {
            again = UpdateIndex(Path(db), {Path(corpus)}, Quiet());
            QCOMPARE(again.skipped, 6LL);
            QCOMPARE(CurrentGeneration(SourceFolder(Path(db), Path(corpus))), kept);
        }
        Write(corpus.filePath(u"empty.txt"_qs), "もう空ではない文書");
        again = UpdateIndex(Path(db), {Path(corpus)}, Quiet());
        QCOMPARE(again.added, 1LL);
        QCOMPARE(again.skipped, 5LL);
        QCOMPARE(TIndexSet::Open(Path(db))->Search("空ではない").count, 1LL);
    }

    // A symbol's list of places, long enough to be skipped through: read
    // back from wherever a walk asks, and not read for another shard.
    void symbolListsAreReadBackFromAnyDocument()
    {
        QTemporaryDir folder;
        const std::string path = Path(folder, "firsts");
        {
            TFirstListsWriter writer(path);
            writer.Begin(U'(');
            for (std::uint32_t document = 2; document <= 2000; document += 2)
                writer.Add(document, {document, document + 1, document + 70000});
            writer.End();
            writer.Begin(U'-');
            writer.Add(7, {0});
            writer.End();
            writer.Finish(2000);
        }
        QVERIFY(!TFirstLists::Open(path, 1999));
        const auto lists = TFirstLists::Open(path, 2000);
        QVERIFY(lists);
        QVERIFY(!lists->Find(U')'));
        QCOMPARE(lists->Find(U'-')->documents, 1ULL);
        for (const std::uint32_t step : {1U, 3U, 63U, 129U, 700U}) {
            TFirstCursor cursor(*lists->Find(U'('));
            std::uint32_t target = 1;
            for (; cursor.SkipTo(target); target = cursor.Document() + step) {
                QCOMPARE(cursor.Document(), target + target % 2);
                std::uint32_t place = 0;
                QVERIFY(cursor.NextPlace(place));
                QCOMPARE(place, cursor.Document());
                if (target % 3 == 0) {
                    QVERIFY(cursor.NextPlace(place) && cursor.NextPlace(place));
                    QCOMPARE(place, cursor.Document() + 70000);
                    QVERIFY(!cursor.NextPlace(place));
                }
            }
            QVERIFY2(target > 2000, qPrintable(QString::number(step)));
        }
    }

    // Shards get smaller towards the end of a source (its last shard's
    // text index is built with nothing else to do), and counts stay sums
    // over all of them.
    void theLastShardsAreSmaller()
    {
        QTemporaryDir scratch;
        const std::string db = Path(scratch, "index");
        std::vector<std::u32string> texts;
        for (int i = 0; i < 64; ++i) {
            const std::string text = "段落の終わり " + std::to_string(i % 7) + std::string(80, '.');
            Write(scratch.filePath(QStringLiteral("src/f%1.txt").arg(i, 2, 10, QLatin1Char('0'))), text);
            texts.push_back(reference::Normalized(text));
        }
        UpdateIndex(db, {Path(scratch, "src")}, Quiet(), 1000);
        const auto sources = IndexedSources(db);
        QCOMPARE(sources.size(), std::size_t(1));
        std::vector<long long> documents;
        for (const std::string &shard : GenerationShards(sources.begin()->second))
            documents.push_back(TSearchIndex::Open(shard)->DocumentCount());
        QVERIFY2(documents.size() > 7, qPrintable(QString::number(documents.size())));
        QCOMPARE(std::accumulate(documents.begin(), documents.end(), 0LL), 64LL);
        QVERIFY(documents.back() * 2 < documents.front());
        auto set = TIndexSet::Open(db);
        for (const char *keyword : {"段落", "終わり 3", "り 5", "."})
            QCOMPARE(set->Search(keyword).count, reference::Count(texts, KeywordTerms(keyword)));
    }

    // Each source keeps an index of its own: counts and listings are the
    // sources' together, and changing or dropping one source leaves the
    // others' indexes as they were.
    void sourcesAreIndexedApart()
    {
        QTemporaryDir scratch;
        const std::string db = Path(scratch, "index");
        std::vector<std::u32string> texts;
        std::vector<std::vector<std::u32string>> bySource(3);
        const auto add = [&](const QString &name, const std::string &text) {
            Write(scratch.filePath(name), text);
            texts.push_back(reference::Normalized(text));
            bySource[name.startsWith(u'a') ? 0 : 1].push_back(texts.back());
        };
        for (int i = 0; i < 20; ++i)
            add(QStringLiteral("a/f%1.txt").arg(i), "りんごの話 " + std::to_string(i));
        for (int i = 0; i < 15; ++i)
            add(QStringLiteral("b/f%1.txt").arg(i), "りんごとみかん、みかん、みかんみかん " + std::to_string(i % 3));
        std::string lines;
        for (int i = 0; i < 10; ++i) {
            lines +=
                "{\"title\":\"c" + std::to_string(i) + "\",\"text\":\"みかんの話 " + std::to_string(i % 4) + "\"}\n";
            texts.push_back(reference::Normalized("みかんの話 " + std::to_string(i % 4)));
            bySource[2].push_back(texts.back());
        }
        Write(scratch.filePath(u"c.jsonl"_qs), lines);
        const std::vector<std::string> sources = {Path(scratch, "a"), Path(scratch, "b"), Path(scratch, "c.jsonl")};
        QStringList skipped;
        TIndexSummary summary =
            UpdateIndex(db, {sources[0], sources[1], sources[2], Path(scratch, "a/f3.txt")}, Quiet(&skipped));
        QCOMPARE(summary.documents, 45LL);
        QCOMPARE(summary.added, 36LL);
        QCOMPARE(skipped, QStringList{QString::fromStdString(Path(scratch, "a/f3.txt") + ": inside another source, " +
                                                             sources[0])});
        auto set = TIndexSet::Open(db);
        QCOMPARE(set->Sources(), sources);
        // Each source's part of a count is its own documents' count.
        for (const char *keyword :
             {"りんご", "みかん", "話", "の", "1", "りんご 1", "みかん 話", "みかん 3", "梨", "みかんみかん", "、"}) {
            const TSearchResult found = set->Search(keyword);
            QCOMPARE(found.count, reference::Count(texts, KeywordTerms(keyword)));
            QCOMPARE(found.sources.size(), sources.size());
            for (std::size_t s = 0; s < sources.size(); ++s) {
                QCOMPARE(found.sources[s].path, sources[s]);
                QCOMPARE(found.sources[s].documents, static_cast<long long>(bySource[s].size()));
                QVERIFY2(found.sources[s].count == reference::Count(bySource[s], KeywordTerms(keyword)),
                         qPrintable(QStringLiteral("%1 in %2: %3")
                                        .arg(QString::fromUtf8(keyword))
                                        .arg(s)
                                        .arg(found.sources[s].count)));
            }
            // How many times it occurs in each, in how many characters.
            TSearchResult occurring = found;
            set->CountOccurrences(keyword, occurring);
            const std::vector<std::string> terms = KeywordTerms(keyword);
            QCOMPARE(occurring.occurrences, terms.size() == 1 ? reference::Occurrences(texts, terms[0]) : -1);
            for (std::size_t s = 0; s < sources.size(); ++s) {
                long long characters = 0;
                for (const std::u32string &text : bySource[s])
                    characters += static_cast<long long>(text.size());
                QCOMPARE(occurring.sources[s].characters, characters);
                QCOMPARE(occurring.sources[s].occurrences,
                         terms.size() == 1 ? reference::Occurrences(bySource[s], terms[0]) : -1);
                QCOMPARE(occurring.sources[s].count, found.sources[s].count);
            }
        }
        // The listing runs on from source to source, page by page, and every
        // listed document opens.
        const TSearchResult all = set->Search("みかん", 0, 100);
        QCOMPARE(all.first.size(), std::size_t(25));
        for (const long long start : {0LL, 5LL, 12LL, 14LL, 15LL, 22LL}) {
            const TSearchResult page = set->Search("みかん", start, 5);
            QCOMPARE(page.count, 25LL);
            for (std::size_t i = 0; i < page.first.size(); ++i) {
                const TFoundDocument &expected = all.first.at(static_cast<std::size_t>(start) + i);
                QCOMPARE(page.first[i].id, expected.id);
                QCOMPARE(set->Document(expected.id, "みかん")->source, expected.source);
            }
            QCOMPARE(page.first.size(), std::min<std::size_t>(5, static_cast<std::size_t>(25 - start)));
        }

        // A new file in b: b alone gets a new generation.
        const std::string aServed = CurrentGeneration(SourceFolder(db, sources[0]));
        const std::string bServed = CurrentGeneration(SourceFolder(db, sources[1]));
        const std::string cServed = CurrentGeneration(SourceFolder(db, sources[2]));
        add(u"b/new.txt"_qs, "みかんの新しい話");
        set.reset();
        summary = UpdateIndex(db, sources, Quiet());
        QCOMPARE(summary.added, 1LL);
        QCOMPARE(summary.documents, 46LL);
        QCOMPARE(CurrentGeneration(SourceFolder(db, sources[0])), aServed);
        QCOMPARE(CurrentGeneration(SourceFolder(db, sources[2])), cServed);
        QVERIFY(CurrentGeneration(SourceFolder(db, sources[1])) != bServed);
        QCOMPARE(TIndexSet::Open(db)->Search("みかん").count, 26LL);

        // A source no longer given loses its index, and only it.
        summary = UpdateIndex(db, {sources[0], sources[2]}, Quiet());
        QCOMPARE(summary.removed, 16LL);
        QCOMPARE(summary.documents, 30LL);
        QVERIFY(!std::filesystem::exists(SourceFolder(db, sources[1])));
        QCOMPARE(CurrentGeneration(SourceFolder(db, sources[0])), aServed);
        QCOMPARE(TIndexSet::Open(db)->Search("みかん").count, 10LL);
    }

    // A corpus's new release takes its older one's place: whenever what
    // serves the counts is told to look again, it finds one release in use,
    // never both; the old one's index is gone after the run.
    void aNewReleaseReplacesTheOldInOneStep()
    {
        QTemporaryDir scratch;
        const std::string db = Path(scratch, "index");
        const std::string older = Path(scratch, "corpus/20261101");
        const std::string newer = Path(scratch, "corpus/20261201");
        const std::string notes = Path(scratch, "notes");
        for (int i = 0; i < 4; ++i)
            Write(scratch.filePath(QStringLiteral("corpus/20261101/a%1.txt").arg(i)), "古い版の記事");
        for (int i = 0; i < 6; ++i)
            Write(scratch.filePath(QStringLiteral("corpus/20261201/a%1.txt").arg(i)), "新しい版の記事");
        Write(scratch.filePath(u"notes/n.txt"_qs), "メモの記事");
        UpdateIndex(db, std::vector<TCorpusSource>{{older}, {notes}}, Quiet());
        QCOMPARE(TIndexSet::Open(db)->Search("記事").count, 5LL);

        std::vector<long long> seen;
        TIndexProgress progress = Quiet();
        progress.changed = [&](const std::string &) { seen.push_back(TIndexSet::Open(db)->Search("記事").count); };
        UpdateIndex(db, std::vector<TCorpusSource>{{newer, TTextSplit::Whole, older}, {notes}}, progress);
        QCOMPARE(seen, std::vector<long long>{7});
        QVERIFY(!std::filesystem::exists(SourceFolder(db, older)));
        auto set = TIndexSet::Open(db);
        QCOMPARE(set->Sources(), (std::vector<std::string>{newer, notes}));
        QCOMPARE(set->Search("古い").count, 0LL);
        QCOMPARE(set->Search("新しい").count, 6LL);
        set.reset();
        // Kept in the list, the replacing source's next run changes nothing
        // of the others, whose index is gone already.
        seen.clear();
        const TIndexSummary again =
            UpdateIndex(db, std::vector<TCorpusSource>{{newer, TTextSplit::Whole, older}, {notes}}, progress);
        QCOMPARE(again.documents, 7LL);
        QVERIFY(seen.empty());
    }

    // An index of the layout before sources had their own is served as it
    // is, and replaced by the first run that is given the sources.
    void theSingleIndexLayoutIsServedUntilReplaced()
    {
#ifdef _WIN32
        QSKIP("the layout before sources had their own named its generation with a symbolic link, never on Windows");
#else
        QTemporaryDir scratch;
        const std::string db = Path(scratch, "index");
        {
            auto old = TSearchIndex::Open(db + "/gen-00000000000000000001");
            old->AddDocument(TDocument{"/somewhere/old.txt", "old", "古い索引の文書"});
            old->SetFile("/somewhere/old.txt", TIndexedFile{1, 21});
            old->Flush();
        }
        QVERIFY(::symlink("gen-00000000000000000001", (db + "/current").c_str()) == 0);
        QCOMPARE(TIndexSet::Open(db)->Search("古い").count, 1LL);
        Write(scratch.filePath(u"corpus/new.txt"_qs), "新しい索引の文書");
        UpdateIndex(db, {Path(scratch, "corpus")}, Quiet());
        auto set = TIndexSet::Open(db);
        QCOMPARE(set->Search("古い").count, 0LL);
        QCOMPARE(set->Search("新しい").count, 1LL);
        QVERIFY(!std::filesystem::exists(db + "/current") &&
                !std::filesystem::exists(db + "/gen-00000000000000000001"));
#endif
    }

    // A run killed at any moment leaves every source's index that was
    // serving as it was, or the new one whole, and the next run finishes
    // the work with no help.
    void aKilledRunLeavesTheIndexAsItWas()
    {
        QTemporaryDir corpus;
        QTemporaryDir corpus2;
        QTemporaryDir db;
        const auto write = [&](const char *words, const char *filler) {
            for (int i = 0; i < 400; ++i)
                Write(corpus.filePath(QStringLiteral("f%1.txt").arg(i)),
                      std::string(words) + "文書 " + std::to_string(i) + std::string(2000, filler[0]));
            for (int i = 0; i < 200; ++i)
                Write(corpus2.filePath(QStringLiteral("g%1.txt").arg(i)),
                      std::string(words) + "記事 " + std::to_string(i) + std::string(1000, filler[0]));
        };
        write("古い", "x");
        UpdateIndex(Path(db), {Path(corpus), Path(corpus2)}, Quiet());
        write("新しい", "y");
        // Each source is old or new, whole.
        const auto check = [&db](bool &allNew) {
            auto set = TIndexSet::Open(Path(db));
            const long long oldDocuments = set->Search("古い 文書").count;
            const long long oldArticles = set->Search("古い 記事").count;
            QVERIFY((oldDocuments == 400 && set->Search("新しい 文書").count == 0) ||
                    (oldDocuments == 0 && set->Search("新しい 文書").count == 400));
            QVERIFY((oldArticles == 200 && set->Search("新しい 記事").count == 0) ||
                    (oldArticles == 0 && set->Search("新しい 記事").count == 200));
            allNew = oldDocuments == 0 && oldArticles == 0;
        };
        bool finished = false;
        bool doneBefore = false; // a run killed after it had put every new index in use
        int interrupted = 0;
        for (const int ms : {5, 20, 50, 100, 200, 400, 800}) {
            QProcess run;
            run.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                      {u"--index-only"_qs, u"--db"_qs, db.path(), u"--corpus"_qs, corpus.path(), u"--corpus"_qs,
                       corpus2.path()});
            QVERIFY(run.waitForStarted());
            QThread::msleep(static_cast<unsigned long>(ms));
            run.kill();
            run.waitForFinished();
            if (run.exitStatus() == QProcess::NormalExit) {
                finished = true; // done before the kill: nothing left to interrupt
                break;
            }
            ++interrupted;
            check(doneBefore);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(interrupted > 0);
        const TIndexSummary summary = UpdateIndex(Path(db), {Path(corpus), Path(corpus2)}, Quiet());
        QVERIFY(finished || doneBefore ? summary.updated == 0 : summary.updated > 0);
        bool allNew = false;
        check(allNew);
        QVERIFY(allNew);
        // What the killed runs left is gone: in each source, the new
        // generation and the one before it remain.
        for (const QTemporaryDir *source : {&corpus, &corpus2}) {
            int generations = 0;
            for (const auto &entry : std::filesystem::directory_iterator(SourceFolder(Path(db), Path(*source))))
                generations += entry.path().filename().string().rfind("gen-", 0) == 0;
            QCOMPARE(generations, 2);
        }
    }

    // A folder that cannot be listed (here: its path is longer than the
    // system takes) is said to be passed over, and the files beside and
    // after it are indexed still, not lost with it.
    void aFolderThatCannotBeListedLosesNothingBesideIt()
    {
#ifdef _WIN32
        QSKIP("a path past the system's limit is made here with POSIX calls");
#else
        QTemporaryDir corpus;
        QTemporaryDir scratch;
        for (int i = 0; i < 30; ++i)
            Write(corpus.filePath(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "桜の話");
        // Made a level at a time from the level above, so that no call is
        // given the whole path.
        const std::string name(250, 'd');
        int level = ::open(Path(corpus).c_str(), O_RDONLY | O_DIRECTORY);
        QVERIFY(level >= 0);
        for (int depth = 0; depth < 20; ++depth) {
            QCOMPARE(::mkdirat(level, name.c_str(), 0700), 0);
            const int next = ::openat(level, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(level);
            level = next;
            QVERIFY(level >= 0);
        }
        const int file = ::openat(level, "deep.txt", O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, "x", 1), 1L);
        ::close(file);
        ::close(level);
        QStringList skipped;
        const TIndexSummary summary = UpdateIndex(Path(scratch, "index"), {Path(corpus)}, Quiet(&skipped));
        QCOMPARE(summary.added, 30LL);
        QVERIFY2(skipped.size() == 1 && skipped.front().startsWith(corpus.filePath(QString::fromStdString(name))),
                 qPrintable(skipped.join(u'\n')));
#endif
    }

    // A schema command the engine refuses (an engine built without what the
    // command needs, an index left half made) is an error of the run, not
    // an index that later turns out to lack its tables.
    void aRefusedCommandIsAnError_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("unknown flag") << QByteArray("table_create Broken TABLE_NOT_A_KIND ShortText");
        QTest::newRow("missing column") << QByteArray("column_remove Terms nothing_here");
        QTest::newRow("unknown type") << QByteArray("column_create Documents extra COLUMN_SCALAR NoSuchType");
        QTest::newRow("unknown command") << QByteArray("no_such_command");
    }

    void aRefusedCommandIsAnError()
    {
        QFETCH(QByteArray, command);
        QTemporaryDir scratch;
        TGroongaDatabase database;
        database.OpenIn(Path(scratch, "shard"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, database.Command(command.constData()));
        // The database stays usable after the refusal.
        database.Command("table_create Fine TABLE_HASH_KEY ShortText");
        QVERIFY(database.Get("Fine") != nullptr);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        TestSearchIndex index;
        failures += QTest::qExec(&index, argc, argv);
    }
    // A report file (-o FILE,FORMAT) is written afresh by each class: the
    // second one's goes to FILE.2, beside the first's.
    QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == u"-o"_qs && arguments[i + 1].contains(u','))
            arguments[i + 1].insert(arguments[i + 1].lastIndexOf(u','), u".2"_qs);
    TestIndexLife life;
    failures += QTest::qExec(&life, arguments);
    return failures;
}
#include "test_searchindex.moc"
