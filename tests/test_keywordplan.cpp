// A keyword's plan, with no index: which tokens must stand where for each
// kind of term the walk tells apart, and which terms a search has to count.
#include "index/KeywordPlan.h"

#include <QTest>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

// A normalised term's characters typed as the index's normaliser types
// them: ASCII and other letters and digits, blanks, symbols, and the rest
// (kana, kanji).
std::vector<TNormalChar> Term(const std::string &utf8)
{
    std::vector<TNormalChar> characters;
    // The loop has no step of its own: U8_NEXT moves `at` past one whole code point each time
    // round.
    for (int32_t at = 0, length = static_cast<int32_t>(utf8.size()); at < length;) {
        const int32_t from = at;
        UChar32 c = 0;
        U8_NEXT(utf8.data(), at, length, c);
        // Kana and kanji are alphabetic to ICU too, so the letter test also asks for the general
        // category: they are "other letters", fail it and keep this default. An é passes as a
        // letter and ١ as a digit, which lets the rows below reach the plan's own refusals of
        // both.
        TCharKind kind = TCharKind::Other;
        if (u_isUWhiteSpace(c))
            kind = TCharKind::Blank;
        else if (u_isalpha(c) && u_charType(c) != U_OTHER_LETTER)
            kind = TCharKind::Letter;
        else if (u_isdigit(c))
            kind = TCharKind::Digit;
        else if (u_ispunct(c) || u_charType(c) == U_MATH_SYMBOL || u_charType(c) == U_CURRENCY_SYMBOL)
            kind = TCharKind::Symbol;
        // The bytes between `from` and `at` are the character's own: for 東 at the start of a term
        // they are 0 to 3, a token text of three bytes.
        characters.push_back({utf8.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(at - from)),
                              static_cast<char32_t>(c), kind});
    }
    return characters;
}

// The plan in a line: each slot as term:offset:token (with * for any
// token starting with it, and /run), or the reason for a search.
QString Described(const TKeywordPlan &plan)
{
    // A reason for a search hides everything else in the plan, so a row that expects one says
    // nothing about the slots.
    if (!plan.search.empty())
        return u"search: "_qs + QString::fromStdString(plan.search);
    QStringList places;
    for (const TTokenSlot &slot : plan.places)
        places << QStringLiteral("%1:%2:%3%4%5")
                      .arg(slot.term)
                      .arg(slot.offset)
                      .arg(QString::fromStdString(slot.token), slot.prefix ? u"*"_qs : QString(),
                           slot.run >= 0 ? QStringLiteral("/%1").arg(slot.run) : QString());
    return (plan.character ? u"character "_qs : QString()) + places.join(u' ');
}

} // namespace

// Both tests run on tables: Qt calls the slot ending in _data once, then the test itself once for
// each row. No index is opened; the plan is made from typed characters alone.
class TestKeywordPlan : public QObject {
    Q_OBJECT

private slots:
    void plans_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<bool>("everyCharacter");
        QTest::addColumn<QString>("plan");
        // The values must be streamed in the order of the columns above and with their exact
        // types, since QFETCH looks them up by name and type.
        const auto row = [](const char *name, const QStringList &terms, bool now, const char *plan) {
            QTest::newRow(name) << terms << now << QString::fromUtf8(plan);
        };
        row("a word of letters", {u"tokyo"_qs}, true, "0:0:tokyo");
        row("a word of digits", {u"2026"_qs}, true, "0:0:2026");
        row("letters then digits, one token each", {u"vim9"_qs}, true, "0:0:vim 0:1:9");
        // 東京 at offset 0 and 京都 at offset 1 already settle all three characters, so 都 needs no
        // slot at offset 2.
        row("a run of kana and kanji: its bigrams, the last character dropped", {u"東京都"_qs}, true,
            "0:0:東京/0 0:1:京都/0");
        row("one kanji: any token starting with it", {u"猫"_qs}, true, "character 0:0:猫*/0");
        row("one kanji among two terms is no lone character", {u"猫"_qs, u"cat"_qs}, true, "0:0:猫*/0 1:0:cat");
        // Here 京 gets a slot of its own at offset 1, and an exact one: the letters after it end
        // the run, so no bigram can start with it there.
        row("kana before letters keep their last character", {u"東京tokyo"_qs}, true, "0:0:東京/0 0:1:京/0 0:2:tokyo");
        row("a symbol after a word: any token starting with it", {u"g("_qs}, true, "0:0:g 0:1:(*/0");
        row("a symbol between words", {u"ls-l"_qs}, true, "0:0:ls 0:1:-/0 0:2:l");
        // The letter between them ends run 0, and 漢字 opens run 1; its 字 ends the term and is
        // dropped.
        row("two runs of bigram characters are two runs", {u"あa漢字"_qs}, true, "0:0:あ/0 0:1:a 0:2:漢字/1");
        // Offsets start again with each term but run numbers go on through the whole keyword: 日本
        // is run 0 and 語 run 1.
        row("terms each from offset 0", {u"日本"_qs, u"語"_qs}, true, "0:0:日本/0 1:0:語*/1");
        row("a blank kept in a term", {u"ls -l"_qs}, true, "search: a blank inside a term");
        row("letters outside ASCII", {u"café"_qs}, true, "search: letters outside ASCII");
        row("digits outside ASCII", {u"١٢"_qs}, true, "search: digits outside ASCII");
        // One such term is enough to turn the whole keyword into a search, though 日本 alone could
        // be walked.
        row("one term of many that needs a search", {u"日本"_qs, u"ß"_qs}, true, "search: letters outside ASCII");
        // A null QString becomes an empty string, so Term's loop never runs and the plan is given
        // a term of no characters.
        row("an empty term", {QString()}, true, "search: an empty term");
        row("a term too long", {QString(129, u'あ')}, true, "search: a term too long to walk");
        // With everyCharacter false the slots carry no run, so the same bigrams as above are
        // expected without "/0".
        row("an index made before: a run of kana", {u"東京都"_qs}, false, "0:0:東京 0:1:京都");
        row("an index made before: a word", {u"tokyo"_qs}, false, "0:0:tokyo");
        row("an index made before: a symbol", {u"g("_qs}, false,
            "search: a symbol, a word of its own to an index made before");
        row("an index made before: runs of two kinds", {u"東京tokyo"_qs}, false,
            "search: runs of several kinds, to an index made before");
    }

    void plans()
    {
        QFETCH(QStringList, terms);
        QFETCH(bool, everyCharacter);
        QFETCH(QString, plan);
        std::vector<std::vector<TNormalChar>> normal;
        for (const QString &term : terms)
            normal.push_back(Term(term.toStdString()));
        QCOMPARE(Described(PlanKeyword(normal, everyCharacter)), plan);
    }

    // How far on a term may occur again without overlapping itself: a
    // word of letters or digits takes one position, each other character
    // one.
    void termsTakePositions_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QList<unsigned int>>("positions");
        QTest::newRow("a word") << QStringList{u"tokyo"_qs} << QList<unsigned int>{1};
        QTest::newRow("letters then digits") << QStringList{u"vim9"_qs} << QList<unsigned int>{2};
        QTest::newRow("a run of kana and kanji") << QStringList{u"東京都"_qs} << QList<unsigned int>{3};
        QTest::newRow("one kanji") << QStringList{u"猫"_qs} << QList<unsigned int>{1};
        // 東, 京, the word tokyo and the symbol take one position each, which makes 4.
        QTest::newRow("kanji, a word, a symbol") << QStringList{u"東京tokyo("_qs} << QList<unsigned int>{4};
        // There is one figure for each term, in the order of the terms: ls, - and l make 3, ああ
        // makes 2.
        QTest::newRow("two terms") << QStringList{u"ls-l"_qs, u"ああ"_qs} << QList<unsigned int>{3, 2};
        // A plan that falls back to a search leaves the list empty rather than holding a zero for
        // the term.
        QTest::newRow("a search counts it") << QStringList{u"ls -l"_qs} << QList<unsigned int>{};
    }

    void termsTakePositions()
    {
        QFETCH(QStringList, terms);
        QFETCH(QList<unsigned int>, positions);
        std::vector<std::vector<TNormalChar>> normal;
        for (const QString &term : terms)
            normal.push_back(Term(term.toStdString()));
        const TKeywordPlan plan = PlanKeyword(normal, true);
        // The plan's figures are copied into a QList so that QCOMPARE sees the same type on both
        // sides.
        QCOMPARE(QList<unsigned int>(plan.positions.begin(), plan.positions.end()), positions);
    }
};

QTEST_GUILESS_MAIN(TestKeywordPlan)
#include "test_keywordplan.moc"
