#include "index/KeywordPattern.h"

#include "index/CodePoints.h"
#include "index/KeywordPlan.h"
#include "text/WordCharacters.h"

#include <algorithm>
#include <cstdint>

namespace {

// The keyword's terms as the index normalises them, each character with
// its kind; nothing when one is too long to plan.
std::optional<std::vector<std::vector<TNormalChar>>> NormalTerms(TGroongaDatabase &database,
                                                                 const std::vector<std::string> &keywordTerms)
{
    std::vector<std::vector<TNormalChar>> normalTerms;
    for (const std::string &term : keywordTerms) {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = database.Normalized(term, GRN_STRING_WITH_TYPES, normalized, bytes, count);
        const unsigned char *types = grn_string_get_types(&database.ctx, string);
        std::vector<TNormalChar> characters;
        for (const char *at = normalized, *end = normalized + bytes;
             bytes < GRN_TABLE_MAX_KEY_SIZE && count <= MaxPlannedTermCharacters && at < end; ++types) {
            const char *first = at;
            const char32_t c = NextCodePoint(at);
            TCharKind kind = TCharKind::Other;
            if (GRN_CHAR_IS_BLANK(*types))
                kind = TCharKind::Blank;
            else if (GRN_CHAR_TYPE(*types) == GRN_CHAR_ALPHA)
                kind = TCharKind::Letter;
            else if (GRN_CHAR_TYPE(*types) == GRN_CHAR_DIGIT)
                kind = TCharKind::Digit;
            else if (GRN_CHAR_TYPE(*types) == GRN_CHAR_SYMBOL)
                kind = TCharKind::Symbol;
            // A word character as counts take it is one to the plan, even
            // where the index's tokens read it as part of a run of others
            // (a combining vowel sign, say): its term goes through a search
            // whose texts are read again with the word's own edges.
            if (kind != TCharKind::Blank && c >= 0x80) {
                const TWordClass word = WordClassOf(c);
                if (word == TWordClass::Letter)
                    kind = TCharKind::Letter;
                else if (word == TWordClass::Digit)
                    kind = TCharKind::Digit;
            }
            characters.push_back({std::string(first, at), c, kind});
        }
        grn_obj_unlink(&database.ctx, string);
        if (bytes >= GRN_TABLE_MAX_KEY_SIZE || count > MaxPlannedTermCharacters)
            return std::nullopt;
        normalTerms.push_back(std::move(characters));
    }
    return normalTerms;
}

// The slot of one token; false when no document holds it.
bool Exact(TGroongaDatabase &database, const TTokenSlot &planned, TPattern &pattern)
{
    const grn_id id = grn_table_get(&database.ctx, database.terms, planned.token.data(),
                                    static_cast<unsigned int>(planned.token.size()));
    pattern.slots.push_back(TPatternSlot{planned.term, planned.offset, {id}});
    return id != GRN_ID_NIL;
}

// The slot of any token starting with a character: its list of places
// where the shard keeps one, else the tokens themselves; false when no
// document holds one.
bool Prefixed(TGroongaDatabase &database, const TFirstLists *firsts, const TTokenSlot &planned, TPattern &pattern)
{
    TPatternSlot slot{planned.term, planned.offset, {}};
    if (firsts) {
        const char *at = planned.token.data();
        if (const TFirstLists::TList *list = firsts->Find(NextCodePoint(at))) {
            slot.list = list;
            pattern.slots.push_back(std::move(slot));
            return list->documents > 0;
        }
    }
    grn_ctx *ctx = &database.ctx;
    grn_table_cursor *cursor =
        grn_table_cursor_open(ctx, database.terms, planned.token.data(),
                              static_cast<unsigned int>(planned.token.size()), nullptr, 0, 0, -1, GRN_CURSOR_PREFIX);
    if (cursor) {
        for (grn_id id; slot.ids.size() <= MaxSlotTokens && (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;)
            slot.ids.push_back(id);
        grn_table_cursor_close(ctx, cursor);
    }
    const bool found = !slot.ids.empty();
    pattern.slots.push_back(std::move(slot));
    return found;
}

// In an index that keeps blanks, a run of bigram characters leaves no gap:
// a token at one position and another two further on hold the character
// between them in place (the one between starts with the first's second
// character, and a bigram starts where it ends). So of a run's slots, its
// first and last and no two more than two apart are enough: the chain with
// the fewest postings is kept, the rest dropped.
void ThinRun(TGroongaDatabase &database, std::vector<TPatternSlot> &slots, std::size_t from)
{
    const std::size_t n = slots.size() - from;
    if (n <= 2 || !database.textIndex)
        return;
    auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
    std::vector<std::uint64_t> cost(n);
    std::vector<std::size_t> before(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t postings = 0;
        for (const grn_id id : slots[from + i].ids)
            postings += grn_ii_estimate_size(&database.ctx, ii, id);
        before[i] = i == 0 ? 0 : i == 1 || cost[i - 1] <= cost[i - 2] ? i - 1 : i - 2;
        cost[i] = postings + (i == 0 ? 0 : cost[before[i]]);
    }
    std::vector<bool> kept(n, false);
    for (std::size_t i = n - 1;; i = before[i]) {
        kept[i] = true;
        if (i == 0)
            break;
    }
    std::size_t to = from;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) {
            if (to != from + i)
                slots[to] = std::move(slots[from + i]);
            ++to;
        }
    slots.resize(to);
}

} // namespace

std::optional<TPattern> LookUpPattern(TGroongaDatabase &database, const TFirstLists *firsts, bool everyCharacter,
                                      const std::vector<std::string> &keywordTerms)
{
    const std::optional<std::vector<std::vector<TNormalChar>>> normalTerms = NormalTerms(database, keywordTerms);
    if (!normalTerms)
        return std::nullopt;
    const TKeywordPlan plan = PlanKeyword(*normalTerms, everyCharacter);
    if (!plan.search.empty())
        return std::nullopt;
    TPattern pattern;
    pattern.terms = keywordTerms.size();
    pattern.positions = plan.positions;
    if (plan.places.size() == 1 && !plan.places[0].prefix) {
        // Only a bigram of one character twice ("ああ", "--") can stand at
        // two places one apart.
        const std::string &token = plan.places[0].token;
        const char *at = token.data();
        const char *end = at + token.size();
        const char32_t first = NextCodePoint(at);
        const bool twice = at < end && NextCodePoint(at) == first && at == end;
        pattern.tallied = !twice;
    }
    pattern.character = plan.character;
    // Each run of bigram characters is thinned once its slots are in.
    std::size_t runFrom = 0;
    for (std::size_t i = 0; i < plan.places.size(); ++i) {
        const TTokenSlot &planned = plan.places[i];
        if (planned.run >= 0 && (i == 0 || plan.places[i - 1].run != planned.run))
            runFrom = pattern.slots.size();
        if (!(planned.prefix ? Prefixed(database, firsts, planned, pattern) : Exact(database, planned, pattern))) {
            pattern.slots.clear(); // a token no document holds: none holds the keyword
            break;
        }
        if (planned.run >= 0 && (i + 1 == plan.places.size() || plan.places[i + 1].run != planned.run))
            ThinRun(database, pattern.slots, runFrom);
    }
    std::size_t tokens = 0;
    for (const TPatternSlot &slot : pattern.slots)
        tokens += std::min(slot.ids.size(), MaxSlotTokens + 1);
    if (tokens > MaxPatternTokens ||
        std::any_of(pattern.slots.begin(), pattern.slots.end(),
                    [](const TPatternSlot &slot) { return slot.ids.size() > MaxSlotTokens; })) {
        if (!pattern.character)
            return std::nullopt;
        pattern.walkable = false;
    }
    return pattern;
}
