// Literature and web text: Aozora Bunko works counted as a reader of the
// book sees them (in Shift_JIS in the zip they are published in, and in
// UTF-8), plain text made a document per block of lines or per line in
// any container, and JSON Lines whose lines lack text.
#include "Archives.h"
#include "CorpusFiles.h"
#include "ReferenceSearch.h"
#include "corpus/Aozora.h"
#include "index/IndexUpdate.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/ucnv.h>

namespace {

using fixture::Path;
using fixture::Read;
using fixture::TRead;
using fixture::Write;

// Converts through ICU and ends the run if ICU reports a failure, so callers get bytes and have no
// error to handle.
std::string ShiftJis(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // A character takes at least one byte in UTF-8 and at most two in Shift_JIS, so twice the
    // input's length is enough. The string is cut to the real length afterwards.
    std::string out(utf8.size() * 2 + 16, '\0');
    const int32_t length = ucnv_convert("Shift_JIS", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                        static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        qFatal("not Shift_JIS: %s", utf8.c_str());
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Expects bare line feeds: a line that already ended in CRLF would get a second carriage return.
std::string WithCrLf(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The line that opens and closes the legend. It must stay above Work, which is built from it when
// the program starts, in the order of definition.
const std::string Dashes(55, '-');

// A short work written in the library's notation: header, legend, body,
// colophon.
const std::string Work = "試験の物語\n"
                         "架空作家\n"
                         "\n" +
                         Dashes +
                         "\n"
                         "【テキスト中に現れる記号について】\n"
                         "\n"
                         "《》：ルビ\n"
                         "（例）邪智暴虐《じゃちぼうぎゃく》\n"
                         "\n"
                         "｜：ルビの付く文字列の始まりを特定する記号\n"
                         "（例）村の｜若者《わかもの》\n"
                         "\n"
                         "［＃］：入力者注　主に外字の説明や、傍点の位置の指定\n"
                         "（例）※［＃「てへん＋劣」、第3水準1-84-77］\n" +
                         Dashes +
                         "\n"
                         "\n"
                         "［＃３字下げ］一［＃「一」は中見出し］\n"
                         "\n"
                         "　村の｜若者《わかもの》は邪智暴虐《じゃちぼうぎゃく》の王を憎んだ。\n"
                         "　畑の土を※［＃「てへん＋劣」、第3水準1-84-77］る音が、いつまでも／＼続いた。\n"
                         "　学［＃二］而時習［＃レ］之、と書いた札が※［＃「口＋世」、U+546D、12-3］の横にあった。\n"
                         "　※［＃「魚＋師のつくり」］の絵もあった。\n"
                         "\n"
                         "\n"
                         "\n"
                         "底本：「架空作家作品集」架空書房\n"
                         "　　　2001（平成13）年1月1日第1刷発行\n"
                         "入力：試験入力者\n"
                         "校正：試験校正者\n"
                         "2002年2月2日作成\n"
                         "青空文庫作成ファイル：\n"
                         "このファイルは青空文庫の形式で試験のために作られました。\n";

// What a reader of the book sees of it.
const std::string WorkText = "試験の物語\n"
                             "架空作家\n"
                             "\n"
                             "\n"
                             "一\n"
                             "\n"
                             "　村の若者は邪智暴虐の王を憎んだ。\n"
                             "　畑の土を挘る音が、いつまでも〳〵続いた。\n"
                             "　学而時習之、と書いた札が呭の横にあった。\n"
                             "　の絵もあった。\n"
                             "\n"
                             "\n";

} // namespace

class TestTextCorpora : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

    // Gathers each skipped file as "what: why" in the caller's list, so that a test can demand
    // that nothing was skipped. The pointer is kept in the callback, so the list must outlive the
    // progress object.
    static TIndexProgress Quiet(QStringList *messages)
    {
        TIndexProgress progress;
        progress.advanced = [](long long, long long) {};
        progress.skipped = [messages](const std::string &what, const std::string &why) {
            *messages << QString::fromStdString(what + ": " + why);
        };
        return progress;
    }

private slots:
    // The notation, line by line, as a reader of the book sees it.
    void aozoraNotation_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("text");
        // The number of notes whose position or code point names no character. A note that offers
        // neither is dropped without being counted.
        QTest::addColumn<int>("unknown");
        QTest::newRow("reading") << u"邪智暴虐《じゃちぼうぎゃく》の王"_qs << u"邪智暴虐の王"_qs << 0;
        QTest::newRow("reading's base marked") << u"王様｜万歳《ばんざい》"_qs << u"王様万歳"_qs << 0;
        // A bar marks the start of a reading's base only if a reading follows; otherwise it is
        // part of the text.
        QTest::newRow("a bar with no reading stays") << u"前｜後、終わり｜"_qs << u"前｜後、終わり｜"_qs << 0;
        QTest::newRow("notes") << u"［＃８字下げ］一［＃「一」は中見出し］"_qs << u"一"_qs << 0;
        QTest::newRow("kaeriten") << u"学［＃二］而時習［＃一レ］之"_qs << u"学而時習之"_qs << 0;
        QTest::newRow("character, plane 1") << u"※［＃「てへん＋劣」、第3水準1-84-77］"_qs << u"挘"_qs << 0;
        // The second note has no level words before its position, so the three numbers alone have
        // to be enough. Its character lies outside the basic plane.
        QTest::newRow("character, plane 2")
            << u"※［＃「丂」、第4水準2-1-2］と※［＃「𠂉」、2-1-1］"_qs << u"丂と𠂉"_qs << 0;
        // One position can stand for two code points: 1-4-87 is か followed by the combining mark.
        QTest::newRow("character, two code points") << u"※［＃「か」に半濁点、1-4-87］"_qs << u"か゚"_qs << 0;
        // The 152-6 at the end has two numbers, not three, so it is no character position; the
        // code point decides.
        QTest::newRow("character, code point") << u"※［＃「口＋世」、U+546D、152-6］"_qs << u"呭"_qs << 0;
        QTest::newRow("character named by neither") << u"前※［＃「魚＋師のつくり」］後"_qs << u"前後"_qs << 0;
        // Three ways to name nothing: a position in a row with no characters, a row above 94, and
        // a surrogate. Each is dropped and counted.
        QTest::newRow("position with no character")
            << u"前※［＃「？」、第4水準2-2-1］※［＃「？」、1-95-1］※［＃「？」、U+D800］後"_qs << u"前後"_qs << 3;
        QTest::newRow("a mark with no note stays") << u"※印と［注］"_qs << u"※印と［注］"_qs << 0;
        // The note ends at the closing mark that belongs to it, not at the first one, or the rest
        // of the outer note would leak into the text. The inner character is dropped with it.
        QTest::newRow("a note in a note")
            << u"［＃「※［＃「てへん＋劣」、第3水準1-84-77］る」に傍点］本文"_qs << u"本文"_qs << 0;
        QTest::newRow("a note in a reading") << u"漢《※［＃「てへん＋劣」、第3水準1-84-77］》字"_qs << u"漢字"_qs << 0;
        QTest::newRow("a bar in a reading") << u"前《よ｜み》後"_qs << u"前後"_qs << 0;
        QTest::newRow("a reading in a note") << u"［＃「邪《じゃ》」に傍点］後"_qs << u"後"_qs << 0;
        // Both forms of the mark are replaced, the plain and the voiced one, but the two halves in
        // reverse order are left alone.
        QTest::newRow("long repeat mark")
            << u"いろ／＼と、ぶら／″＼と、＼と／"_qs << u"いろ〳〵と、ぶら〴〵と、＼と／"_qs << 0;
        // An unclosed reading ends with its line and stays as text, so it cannot swallow the next
        // line, whose own reading is still removed.
        QTest::newRow("unclosed reading") << u"前《未完\n次《よみ》の行"_qs << u"前《未完\n次の行"_qs << 0;
        // The inner note is complete and goes; the outer opening has no closing mark left and
        // stays, together with its text.
        QTest::newRow("unclosed note keeps a closed one's place") << u"［＃外［＃内］残り"_qs << u"［＃外残り"_qs << 0;
        // The line break inside keeps the two marks from pairing, so both stay. CRLF comes out as
        // a bare line feed.
        QTest::newRow("notes do not span lines") << u"前［＃\r\n］後"_qs << u"前［＃\n］後"_qs << 0;
        QTest::newRow("a closing mark alone") << u"》と］"_qs << u"》と］"_qs << 0;
    }

    void aozoraNotation()
    {
        QFETCH(QString, lines);
        QFETCH(QString, text);
        QFETCH(int, unknown);
        long long found = 0;
        QCOMPARE(QString::fromStdString(AozoraNotationToText(lines.toStdString(), found)), text);
        QCOMPARE(found, static_cast<long long>(unknown));
    }

    // Unclosed or nested a million times over: time linear in the line,
    // never longer than it.
    void hostileNotation()
    {
        long long unknown = 0;
        const auto repeated = [](const std::string &piece, int times) {
            std::string out;
            for (int i = 0; i < times; ++i)
                out += piece;
            return out;
        };
        // No clock is read in these cases: work that grows with the square of a million marks
        // would show as a run that does not finish in reasonable time. Here the reading runs from
        // the first mark to the only closing one, which leaves 後.
        QCOMPARE(AozoraNotationToText(repeated("《", 1000000) + "》後", unknown), std::string("後"));
        const std::string unclosedNotes = repeated("［＃", 1000000);
        // Nothing closes, so each mark has to come back exactly as it was.
        QCOMPARE(AozoraNotationToText(unclosedNotes, unknown), unclosedNotes);
        const std::string deep = repeated("［＃", 300000) + "x" + repeated("］", 300000) + "後";
        // For this depth only the bound on the size is demanded, not the exact text, so a limit on
        // nesting would be allowed.
        QVERIFY(AozoraNotationToText(deep, unknown).size() <= deep.size());
        // Only the bar nearest to the reading marks its base and goes, so 999,999 of the million
        // remain.
        QCOMPARE(AozoraNotationToText(repeated("｜", 1000000) + "x《y》", unknown), repeated("｜", 999999) + "x");
        QCOMPARE(AozoraNotationToText(repeated("／＼", 1000000), unknown), repeated("〳〵", 1000000));
        // Readings open inside notes and the closing marks come in pairs at the end, so the two
        // kinds of nesting are mixed.
        const std::string readingsInNotes = repeated("［＃a《b", 200000) + repeated("》］", 200000);
        QVERIFY(AozoraNotationToText(readingsInNotes, unknown).size() <= readingsInNotes.size());
        QCOMPARE(unknown, 0LL);
        // A work cut in the middle of a Shift_JIS character still reads.
        std::string cut = ShiftJis(WithCrLf(Work));
        cut.resize(cut.size() - 1);
        Write(scratch.filePath(u"cut/work.txt"_qs), cut);
        const TRead read = Read(scratch.filePath(u"cut/work.txt"_qs));
        QCOMPARE(read.documents.size(), std::size_t(1));
        QVERIFY(read.documents[0].text.find("邪智暴虐の王") != std::string::npos);
    }

    // A work as published (Shift_JIS, CRLF, in a zip) and in UTF-8 counts
    // as a count over what a reader sees says: a phrase across a reading is
    // found, the reading alone is not, a character given by a note is, the
    // legend and the colophon never count.
    void aozoraWorks()
    {
        Write(scratch.filePath(u"utf8/tameshi.txt"_qs), Work);
        Write(scratch.filePath(u"zip/123_ruby_456.zip"_qs),
              fixture::Zip({{"tameshi_monogatari.txt", ShiftJis(WithCrLf(Work))}}));
        // The same work in two forms must give identical text and title. No message is expected
        // either, although one note in it names no character: it gives neither a position nor a
        // code point.
        for (const QString &form : {u"utf8/tameshi.txt"_qs, u"zip/123_ruby_456.zip"_qs}) {
            const TRead read = Read(scratch.filePath(form));
            QCOMPARE(read.documents.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(read.documents[0].text), QString::fromStdString(WorkText));
            // The title is made from the first two lines, the work and its author, with a space
            // between.
            QCOMPARE(QString::fromStdString(read.documents[0].title), u"試験の物語 架空作家"_qs);
            QCOMPARE(read.messages, std::vector<std::string>{});
        }

        const std::vector<std::u32string> texts{reference::Normalized(WorkText)};
        // The zeros are words found only in readings, the legend, notes or the colophon. The ones
        // include a phrase that a reading interrupts in the source and characters that exist there
        // only as notes.
        const std::vector<std::pair<const char *, long long>> keywords = {{"邪智暴虐の王", 1}, {"じゃちぼうぎゃく", 0},
                                                                          {"わかもの", 0},     {"若者は", 1},
                                                                          {"挘る", 1},         {"呭の横", 1},
                                                                          {"学而時習之", 1},   {"ルビ", 0},
                                                                          {"記号", 0},         {"底本", 0},
                                                                          {"架空書房", 0},     {"入力", 0},
                                                                          {"青空文庫", 0},     {"中見出し", 0},
                                                                          {"字下げ", 0},       {"てへん", 0},
                                                                          {"水準", 0},         {"546D", 0},
                                                                          {"試験の物語", 1},   {"作家", 1}};
        QStringList messages;
        for (const QString &form : {u"utf8"_qs, u"zip/123_ruby_456.zip"_qs}) {
            // The first part of the path names the index, giving db-utf8 and db-zip, so the two
            // forms do not share one.
            const QString db = scratch.filePath(u"db-"_qs + form.section(u'/', 0, 0));
            UpdateIndex(Path(db), {Path(scratch.filePath(form))}, Quiet(&messages));
            auto index = TIndexSet::Open(Path(db));
            QCOMPARE(index->DocumentCount(), 1LL);
            for (const auto &[keyword, expected] : keywords) {
                // The plain count over the expected text is checked first, so a wrong number in
                // the table is told apart from a wrong answer of the index.
                QVERIFY2(reference::Count(texts, {keyword}) == expected, keyword);
                QVERIFY2(index->Search(keyword).count == expected,
                         qPrintable(form + u" "_qs + QString::fromUtf8(keyword)));
            }
        }
        QCOMPARE(messages, QStringList());

        // Known by the colophon alone (a work with no notation has no
        // legend); text that is no work is read as it is.
        Write(scratch.filePath(u"plain/colophon.txt"_qs),
              "題\n作者\n\n本文です。\n\n底本：「本」\n青空文庫作成ファイル：\n");
        // Has the 底本 line but does not mention 青空文庫, so it is no work: the reading and the last
        // line both stay.
        Write(scratch.filePath(u"plain/notes.txt"_qs), "本《ほん》の話。\n底本：「本」\n");
        // The colophon goes together with the one line break before it: of the two breaks after
        // 本文です。 one is left. In the same way WorkText ends with three where Work has four.
        QCOMPARE(Read(scratch.filePath(u"plain/colophon.txt"_qs)).documents.at(0).text,
                 std::string("題\n作者\n\n本文です。\n"));
        QCOMPARE(Read(scratch.filePath(u"plain/notes.txt"_qs)).documents.at(0).text,
                 std::string("本《ほん》の話。\n底本：「本」\n"));

        // A note for a character that names none there: dropped, said once.
        Write(scratch.filePath(u"plain/unknown.txt"_qs),
              "題\n\n前※［＃「？」、第4水準2-2-1］※［＃「？」、U+110000］後\n底本：「本」\n青空文庫\n");
        const TRead unknown = Read(scratch.filePath(u"plain/unknown.txt"_qs));
        // Here a single line break stands before the colophon, so the text ends without one.
        // U+110000 is one past the last code point there is.
        QCOMPARE(unknown.documents.at(0).text, std::string("題\n\n前後"));
        // Two notes fail but one message is given, with their number in it.
        QCOMPARE(unknown.messages.size(), std::size_t(1));
        QVERIFY(unknown.messages[0].find("2 notes for a character") != std::string::npos);
    }

    // A web-text corpus: one file of many documents, a block of lines or a
    // line each, as its source asks, in any container; the index keeps the
    // choice and reads the source again when it changes.
    void textSplitIntoDocuments()
    {
        const std::string text = "一つ目の段落です。\n続きの行。\n\n二つ目の段落、猫の話。\n  \t\n"
                                 "三つ目の段落も猫。\r\n末尾の行\r\n";
        Write(scratch.filePath(u"web/ja.txt.xz"_qs), fixture::Compressed(text, "xz"));
        const QString file = scratch.filePath(u"web/ja.txt.xz"_qs);
        const auto keysAndTexts = [](const TRead &read) {
            std::vector<std::string> out;
            // Keeps the part of the key after the last slash, because what precedes it depends on
            // the scratch folder. The key has the container's name, ja.txt.xz, while the title has
            // the name without .xz.
            for (const TDocument &document : read.documents)
                out.push_back(document.key.substr(document.key.rfind('/') + 1) + "|" + document.title + "|" +
                              document.text);
            return out;
        };
        QCOMPARE(keysAndTexts(Read(file, TTextSplit::Paragraph)),
                 (std::vector<std::string>{"ja.txt.xz#1|ja.txt#1|一つ目の段落です。\n続きの行。",
                                           "ja.txt.xz#4|ja.txt#4|二つ目の段落、猫の話。",
                                           "ja.txt.xz#6|ja.txt#6|三つ目の段落も猫。\n末尾の行"}));
        // Seven lines less the two blank ones make five documents. Without a split the file is one
        // document.
        QCOMPARE(Read(file, TTextSplit::Line).documents.size(), std::size_t(5));
        QCOMPARE(Read(file).documents.size(), std::size_t(1));

        // In Shift_JIS, a block at a time; in a zip, member by member.
        Write(scratch.filePath(u"web/sjis.zip"_qs),
              fixture::Zip({{"a.txt", ShiftJis("日本語の段落。\n\nもう一つ、日本語。\n")}, {"b.txt", "別の段落\n"}}));
        const TRead zip = Read(scratch.filePath(u"web/sjis.zip"_qs), TTextSplit::Paragraph);
        // Two blocks from a.txt and one from b.txt; the end of a member ends its block.
        QCOMPARE(zip.documents.size(), std::size_t(3));
        QCOMPARE(zip.documents[1].text, std::string("もう一つ、日本語。"));

        // A block over the document limit is passed over by its first line.
        const QString big = scratch.filePath(u"big/long.txt"_qs);
        Write(big, "前の段落\n\n" + std::string(65 * 1024 * 1024, 'x') + "\n続き\n\n後の段落\n");
        const TRead read = Read(big, TTextSplit::Paragraph);
        // Passing the block over includes its second line, 続き, which must not turn up as a
        // document of its own. The block after it is read as usual.
        QCOMPARE(read.documents.size(), std::size_t(2));
        QCOMPARE(read.documents[1].text, std::string("後の段落"));
        QVERIFY(read.messages.size() == 1 &&
                read.messages[0].find("long.txt#3: larger than 64 MB") != std::string::npos);
        QFile::remove(big);

        // The index counts per document and reads the source again when its
        // split changes, not when it stays.
        const std::string db = Path(scratch.filePath(u"db-web"_qs));
        QStringList messages;
        const std::string source = Path(scratch.filePath(u"web"_qs));
        // The six documents a split by blocks should give, three from the xz file and three from
        // the zip, for the plain count to be compared with.
        const std::vector<std::u32string> paragraphs{reference::Normalized("一つ目の段落です。\n続きの行。"),
                                                     reference::Normalized("二つ目の段落、猫の話。"),
                                                     reference::Normalized("三つ目の段落も猫。\n末尾の行"),
                                                     reference::Normalized("日本語の段落。"),
                                                     reference::Normalized("もう一つ、日本語。"),
                                                     reference::Normalized("別の段落")};
        TIndexSummary summary = UpdateIndex(db, {{source, TTextSplit::Paragraph}}, Quiet(&messages));
        // The summary counts the two files that were read, not the six documents they hold.
        QCOMPARE(summary.added, 2LL);
        auto index = TIndexSet::Open(db);
        QCOMPARE(index->DocumentCount(), 6LL);
        for (const char *keyword : {"猫", "段落", "日本語", "続きの行", "末尾の行", "段落も猫"})
            QCOMPARE(index->Search(keyword).count, reference::Count(paragraphs, {keyword}));
        // Closes the index before the next update works on it. The later checks open it just for
        // one expression, so none is held across an update.
        index.reset();
        summary = UpdateIndex(db, {{source, TTextSplit::Paragraph}}, Quiet(&messages));
        // The same source with the same split: neither file is read again.
        QCOMPARE(summary.added + summary.updated, 0LL);
        summary = UpdateIndex(db, {{source, TTextSplit::Line}}, Quiet(&messages));
        // A changed split makes both files count as added, not as updated, although their contents
        // are the same.
        QCOMPARE(summary.added, 2LL);
        // Five lines from the xz file, two from a.txt and one from b.txt make 8.
        QCOMPARE(TIndexSet::Open(db)->DocumentCount(), 8LL);
        summary = UpdateIndex(db, {source}, Quiet(&messages));
        QCOMPARE(summary.added, 2LL);
        // A source given without a split goes back to whole files: ja.txt and the two members of
        // the zip.
        QCOMPARE(TIndexSet::Open(db)->DocumentCount(), 3LL);
        // 猫 stands twice in ja.txt, but documents are counted, so a whole file gives 1. Split by
        // lines it gives 2 below.
        QCOMPARE(TIndexSet::Open(db)->Search("猫").count, 1LL);
        QCOMPARE(messages, QStringList());

        // The service is told the split on its command line, after the source.
        QProcess service;
        // Runs the real program on the index that was last built from whole files, so 8 documents
        // afterwards show that the option was understood and the source read again.
        service.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                      {u"--index-only"_qs, u"--db"_qs, QString::fromStdString(db), u"--corpus"_qs,
                       QString::fromStdString(source), u"--split"_qs, u"line"_qs});
        QVERIFY(service.waitForFinished(60000));
        QCOMPARE(service.exitCode(), 0);
        QCOMPARE(TIndexSet::Open(db)->DocumentCount(), 8LL);
        QCOMPARE(TIndexSet::Open(db)->Search("猫").count, 2LL);
    }
};

QTEST_MAIN(TestTextCorpora)
#include "test_textcorpora.moc"
