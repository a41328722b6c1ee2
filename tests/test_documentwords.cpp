// Lines sorted by their context, over documents cut by hand: by the
// chosen word, then word by word to the document's end (or start), then
// in the order the lines came in; against the order the test works out
// from every line's whole run of words, and the order each case names.

#include "HandWords.h"
#include "corpus/Concordance.h"
#include "words/DocumentWords.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

std::string Repeated(const std::string &word, int times)
{
    std::string words;
    for (int i = 0; i < times; ++i)
        words += (i > 0 ? "|" : "") + word;
    return words;
}

// The lines of the documents of one or more shards, in order, with their
// contexts and their whole runs either side.
struct TLines {
    std::vector<TLineContext> contexts;
    std::vector<std::vector<std::string>> after;
    std::vector<std::vector<std::string>> before;
};

void AddShard(TLines &lines, const std::shared_ptr<const TWordsFile> &words, std::size_t documents,
              const std::string &form)
{
    for (long long id = 1; id <= static_cast<long long>(documents); ++id) {
        std::optional<std::vector<TLineContext>> contexts = LineContexts(words, id, form);
        QVERIFY(contexts);
        std::vector<TKeptWord> kept;
        QVERIFY(words->Document(id, kept));
        TDocumentWords document;
        document.Read(*words, kept);
        const std::vector<TWordOccurrence> occurrences = document.Occurrences(form);
        QCOMPARE(contexts->size(), occurrences.size());
        for (std::size_t i = 0; i < occurrences.size(); ++i) {
            lines.after.push_back(fixture::WholeRun(document, occurrences[i], true, *words));
            lines.before.push_back(fixture::WholeRun(document, occurrences[i], false, *words));
            // What a line shows stays the three nearest words.
            const TLineContext &context = (*contexts)[i];
            for (std::size_t p = 0; p < ContextWords; ++p) {
                QCOMPARE(context.after[p], p < lines.after.back().size() ? lines.after.back()[p] : std::string());
                QCOMPARE(context.before[p], p < lines.before.back().size() ? lines.before.back()[p] : std::string());
            }
            lines.contexts.push_back(std::move((*contexts)[i]));
        }
    }
}

// The order worked out from the whole runs: from the chosen word on,
// word by word, then as the lines came.
std::vector<std::size_t> BruteForce(const TLines &lines, const TContextSort &sort)
{
    std::vector<std::vector<std::string>> runs = sort.right ? lines.after : lines.before;
    for (std::vector<std::string> &run : runs)
        run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(std::min(sort.position - 1, run.size())));
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return runs[a] < runs[b]; });
    return order;
}

} // namespace

class TestDocumentWords : public QObject {
    Q_OBJECT

private slots:
    void linesSortByEveryWordBeyond_data()
    {
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<std::vector<std::size_t>>("order");

        using TOrder = std::vector<std::size_t>;
        // As MeCab with UniDic cuts them: 猫 は 、 それ ゆえ 走る 。 and
        // 猫 は 、 それ から 歩く 。: the fourth word decides.
        const QStringList fourth = {u"猫|は|、|それ|ゆえ|走る|。"_qs, u"猫|は|、|それ|から|歩く|。"_qs};
        for (const char *sort : {"R1", "R2", "R3"})
            QTest::addRow("the fourth word, %s", sort) << fourth << u"猫"_qs << QString::fromUtf8(sort) << TOrder{1, 0};
        const QStringList fourthLeft = {u"ゆえ|それ|、|は|猫"_qs, u"から|それ|、|は|猫"_qs};
        for (const char *sort : {"L1", "L2", "L3"})
            QTest::addRow("the fourth word, %s", sort)
                << fourthLeft << u"猫"_qs << QString::fromUtf8(sort) << TOrder{1, 0};
        const QStringList seventh = {u"猫|a|b|c|d|e|f|z|x"_qs, u"猫|a|b|c|d|e|f|y|z"_qs, u"猫|a|b|c|d|e|g"_qs};
        QTest::newRow("the seventh word") << seventh << u"猫"_qs << u"R1"_qs << TOrder{1, 0, 2};
        QTest::newRow("the seventh word, R3") << seventh << u"猫"_qs << u"R3"_qs << TOrder{1, 0, 2};
        const QStringList seventhLeft = {u"x|z|f|e|d|c|b|a|猫"_qs, u"z|y|f|e|d|c|b|a|猫"_qs};
        QTest::newRow("the seventh word, L2") << seventhLeft << u"猫"_qs << u"L2"_qs << TOrder{1, 0};
        // Tails alike to the end keep the lines' order, whatever else differs.
        const QStringList alike = {u"い|猫|の|話"_qs, u"あ|猫|の|話"_qs, u"猫|の|話"_qs};
        QTest::newRow("alike to the end") << alike << u"猫"_qs << u"R1"_qs << TOrder{0, 1, 2};
        QTest::newRow("alike to the end, L1") << alike << u"猫"_qs << u"L1"_qs << TOrder{2, 1, 0};
        // Nothing past the document's end (or start) comes first; a run
        // that is the start of another comes before it.
        QTest::newRow("at the end") << QStringList{u"猫|が|い|る"_qs, u"これ|は|猫"_qs} << u"猫"_qs << u"R1"_qs
                                    << TOrder{1, 0};
        QTest::newRow("at the start") << QStringList{u"これ|は|猫"_qs, u"猫|が|い|る"_qs} << u"猫"_qs << u"L1"_qs
                                      << TOrder{1, 0};
        QTest::newRow("no third word") << QStringList{u"猫|は|、|ね"_qs, u"猫|の"_qs} << u"猫"_qs << u"R3"_qs
                                       << TOrder{1, 0};
        QTest::newRow("one document") << QStringList{u"猫|の|猫|の|猫"_qs} << u"猫"_qs << u"R1"_qs << TOrder{2, 1, 0};
        QTest::newRow("one document, L1")
            << QStringList{u"猫|の|猫|の|猫"_qs} << u"猫"_qs << u"L1"_qs << TOrder{0, 1, 2};
        QTest::newRow("a shorter word first")
            << QStringList{u"猫|ab|c"_qs, u"猫|a|z"_qs} << u"猫"_qs << u"R1"_qs << TOrder{1, 0};
        // Bytes the key writes otherwise compare as they are.
        QTest::newRow("low bytes") << QStringList{u"猫|a\u0002|b"_qs, u"猫|a\u0001|z"_qs, u"猫|a|\u0001"_qs,
                                                  u"猫|a\u0003"_qs}
                                   << u"猫"_qs << u"R1"_qs << TOrder{2, 1, 0, 3};
        // The rest of a word the keyword cuts into is the first.
        const QStringList inside = {u"子猫たち|が|来る"_qs, u"子猫たち|が|行く"_qs, u"黒猫|が|来る"_qs};
        QTest::newRow("inside a word") << inside << u"猫"_qs << u"R1"_qs << TOrder{2, 0, 1};
        QTest::newRow("inside a word, R2") << inside << u"猫"_qs << u"R2"_qs << TOrder{0, 1, 2};
        QTest::newRow("inside a word, L1") << inside << u"猫"_qs << u"L1"_qs << TOrder{0, 1, 2};
        // Runs longer than a key, alike past it, differing further on: read
        // on from the words; and alike to the end, in the lines' order.
        const QString many = QString::fromStdString(Repeated("あ", 150));
        const QStringList cut = {u"猫|"_qs + many + u"|い|あ"_qs, u"猫|"_qs + many + u"|あ|い"_qs,
                                 u"猫|"_qs + many + u"|い"_qs, u"猫|"_qs + many + u"|あ|い"_qs};
        for (const char *sort : {"R1", "R2", "R3"})
            QTest::addRow("past the key, %s", sort) << cut << u"猫"_qs << QString::fromUtf8(sort) << TOrder{1, 3, 2, 0};
        const QStringList cutLeft = {u"あ|い|"_qs + many + u"|猫"_qs, u"い|あ|"_qs + many + u"|猫"_qs,
                                     u"い|"_qs + many + u"|猫"_qs};
        for (const char *sort : {"L1", "L2", "L3"})
            QTest::addRow("past the key, %s", sort)
                << cutLeft << u"猫"_qs << QString::fromUtf8(sort) << TOrder{1, 2, 0};
        QTest::newRow("a whole key and a cut one")
            << QStringList{u"猫|"_qs + many, u"猫|"_qs + QString::fromStdString(Repeated("あ", 20))} << u"猫"_qs
            << u"R1"_qs << TOrder{1, 0};
        // A key cut inside a word of many bytes.
        const QString long1 = QString(200, u'ア');
        QTest::newRow("a long word") << QStringList{u"猫|"_qs + long1 + u"イ"_qs, u"猫|"_qs + long1 + u"|ア"_qs,
                                                    u"猫|"_qs + long1}
                                     << u"猫"_qs << u"R1"_qs << TOrder{2, 1, 0};
        QTest::newRow("a long word, R2") << QStringList{u"猫|の|"_qs + long1 + u"イ"_qs, u"猫|の|"_qs + long1}
                                         << u"猫"_qs << u"R2"_qs << TOrder{1, 0};
    }

    void linesSortByEveryWordBeyond()
    {
        QFETCH(QStringList, documents);
        QFETCH(QString, keyword);
        QFETCH(QString, sort);
        QFETCH(std::vector<std::size_t>, order);
        std::vector<std::string> cut;
        for (const QString &document : documents)
            cut.push_back(document.toStdString());
        const std::shared_ptr<const TWordsFile> words =
            fixture::HandWords(scratch_.filePath(u"words"_qs).toStdString(), cut);
        TLines lines;
        AddShard(lines, words, cut.size(), NormalizedText(keyword.toStdString()));
        if (QTest::currentTestFailed())
            return;
        const std::optional<TContextSort> by = ReadContextSort(sort.toStdString());
        QVERIFY(by);
        const std::vector<std::size_t> sorted = SortedByContext(lines.contexts, *by);
        QCOMPARE(sorted, BruteForce(lines, *by));
        QCOMPARE(sorted, order);
    }

    // Every sort over lines of two shards, tied past their keys, many of a
    // document and of documents alike, read on from both shards' words.
    void linesOfTwoShards()
    {
        const std::string many = Repeated("あ", 100);
        std::vector<std::string> first;
        std::vector<std::string> second;
        for (int d = 0; d < 6; ++d) {
            std::string one = "い|猫|";
            one += many;
            one += "|猫|";
            one += many;
            one += d % 2 ? "|い|猫|う" : "|猫|う";
            first.push_back(std::move(one));
            std::string other = many;
            other += "|猫|";
            other += many;
            other += d % 3 ? "|猫|" : "|う|猫|";
            other += many;
            second.push_back(std::move(other));
        }
        first.emplace_back("猫");
        second.emplace_back("猫|猫");
        TLines lines;
        AddShard(lines, fixture::HandWords(scratch_.filePath(u"first"_qs).toStdString(), first), first.size(), "猫");
        AddShard(lines, fixture::HandWords(scratch_.filePath(u"second"_qs).toStdString(), second), second.size(), "猫");
        QVERIFY(lines.contexts.size() > 30);
        for (const bool right : {true, false})
            for (std::size_t position = 1; position <= ContextWords; ++position) {
                const TContextSort sort{right, position};
                QCOMPARE(SortedByContext(lines.contexts, sort), BruteForce(lines, sort));
            }
    }

    // A context made with its shown words alone (as where the words are
    // not kept) sorts by them; one with none comes first.
    void shownWordsAlone()
    {
        std::vector<TLineContext> contexts(3);
        contexts[0].after = {"の", "話", ""};
        contexts[1].after = {"が", "", ""};
        const std::vector<std::size_t> order = SortedByContext(contexts, TContextSort{true, 1});
        QCOMPARE(order, (std::vector<std::size_t>{2, 1, 0}));
    }

    void readsTheSort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("R1") << u"R1"_qs << true;
        QTest::newRow("l3") << u"l3"_qs << true;
        QTest::newRow("R4") << u"R4"_qs << false;
        QTest::newRow("L0") << u"L0"_qs << false;
        QTest::newRow("X1") << u"X1"_qs << false;
    }

    void readsTheSort()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        const std::optional<TContextSort> sort = ReadContextSort(text.toStdString());
        QCOMPARE(sort.has_value(), read);
        if (sort)
            QCOMPARE(QString::fromStdString(ContextSortName(*sort)), text.toUpper());
    }

private:
    QTemporaryDir scratch_;
};

QTEST_GUILESS_MAIN(TestDocumentWords)
#include "test_documentwords.moc"
