/*
 * Splits each term into runs of one kind of character and lays the runs' tokens end to end, so
 * "a-b" becomes a at 0, - at 1 and b at 2. Pieces makes the runs or gives a reason to refuse the
 * term; PlanKeyword stops at the first refusal and hands the whole keyword to a search.
 */
#include "index/KeywordPlan.h"

namespace {

enum class TRun { Letters, Digits, Bigrams };

struct TPiece {
    TRun run;
    std::string text;
    std::vector<std::string> characters;
};

// The term's runs, or why a search has to count it.
std::string Pieces(const std::vector<TNormalChar> &term, bool everyCharacter, std::vector<TPiece> &pieces)
{
    if (term.empty() || term.size() > MaxPlannedTermCharacters)
        return term.empty() ? "an empty term" : "a term too long to walk";
    for (const TNormalChar &c : term) {
        TRun run = TRun::Bigrams;
        switch (c.kind) {
        case TCharKind::Blank:
            return "a blank inside a term";
        case TCharKind::Letter:
            if (!(c.code >= U'a' && c.code <= U'z'))
                return "letters outside ASCII";
            run = TRun::Letters;
            break;
        case TCharKind::Digit:
            if (!(c.code >= U'0' && c.code <= U'9'))
                return "digits outside ASCII";
            run = TRun::Digits;
            break;
        case TCharKind::Symbol:
            if (!everyCharacter)
                return "a symbol, a word of its own to an index made before";
            break;
        case TCharKind::Other:
            break;
        }
        if (pieces.empty() || pieces.back().run != run)
            pieces.push_back(TPiece{run, {}, {}});
        pieces.back().text += c.text;
        pieces.back().characters.push_back(c.text);
    }
    if (pieces.size() > 1 && !everyCharacter)
        return "runs of several kinds, to an index made before";
    return {};
}

} // namespace

TKeywordPlan PlanKeyword(const std::vector<std::vector<TNormalChar>> &terms, bool everyCharacter)
{
    TKeywordPlan plan;
    int runs = 0;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        std::vector<TPiece> pieces;
        plan.search = Pieces(terms[t], everyCharacter, pieces);
        if (!plan.search.empty()) {
            plan.places.clear();
            plan.positions.clear();
            plan.character.reset();
            return plan;
        }
        // Lets the lookup keep the pattern, marked not walkable, when too many tokens start with
        // the character.
        if (terms.size() == 1 && pieces.size() == 1 && pieces[0].run == TRun::Bigrams && terms[t].size() == 1)
            plan.character = terms[t][0].code;
        unsigned int offset = 0;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const TPiece &piece = pieces[p];
            if (piece.run != TRun::Bigrams) {
                plan.places.push_back({t, offset++, piece.text, false, -1});
                continue;
            }
            const std::vector<std::string> &characters = piece.characters;
            // Numbered across terms: the lookup tells runs apart by comparing neighbouring places,
            // and would thin two terms' runs as one if each term began again at 0.
            const int run = everyCharacter ? runs++ : -1;
            for (std::size_t i = 0; i + 1 < characters.size(); ++i)
                plan.places.push_back({t, offset++, characters[i] + characters[i + 1], false, run});
            // Another kind of run follows, so the text's run ends here too and its last character
            // stands as an exact token.
            if (p + 1 < pieces.size())
                plan.places.push_back({t, offset, characters.back(), false, run});
            else if (characters.size() == 1)
                plan.places.push_back({t, offset, characters.back(), true, run});
            // The last character takes a position even when no place was added for it: three kanji
            // give bigrams at 0 and 1, but 3 positions.
            ++offset;
        }
        // At least 1, since empty terms are refused: counting occurrences steps on by it and would
        // never advance at 0.
        plan.positions.push_back(offset);
    }
    return plan;
}
