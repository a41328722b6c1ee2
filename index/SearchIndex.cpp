#include "index/SearchIndex.h"

#include "index/FirstLists.h"
#include "index/GroongaDatabase.h"
#include "index/KeywordPlan.h"

#include <groonga.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

// Longest title kept, in bytes (a short text column holds at most 4 KB).
constexpr std::size_t MaxTitle = 1000;

// A one-character keyword's first matches are looked for by reading the
// documents in order when about this many are enough to find them; further
// on, the text index lists them.
constexpr long long MaxDocumentsRead = 200;

// A control character other than a line break.
bool Parting(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
}

// Cut at a character boundary of UTF-8 text.
std::string Truncated(const std::string &text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// A term that ends in an ASCII character (or its full-width form, which
// normalises to it) gets a space after it: otherwise the index takes its
// last run of letters, digits or symbols as the start of a longer word
// ("tool" would count "tools").
std::string SearchForm(const std::string &term)
{
    const auto last = static_cast<unsigned char>(term.back());
    bool ascii = last < 0x80;
    if (!ascii && term.size() >= 3) {
        // U+FF01..U+FF5E, the full-width forms of ASCII: EF BC 81..EF BD 9E.
        const auto a = static_cast<unsigned char>(term[term.size() - 3]);
        const auto b = static_cast<unsigned char>(term[term.size() - 2]);
        ascii = a == 0xEF && ((b == 0xBC && last >= 0x81) || (b == 0xBD && last <= 0x9E));
    }
    return ascii ? term + ' ' : term;
}

// The next code point of valid UTF-8 (text the normaliser wrote).
char32_t NextCodePoint(const char *&at)
{
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT_UNSAFE(at, offset, c);
    at += offset;
    return static_cast<char32_t>(c);
}

std::string Utf8(char32_t c)
{
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    return std::string(bytes, static_cast<std::size_t>(length));
}

// A value per code point (0 until set), kept in blocks made as they are
// first written: a text touches few of the code points, and a whole table
// would take megabytes in each shard being loaded.
class TCodePointTable {
public:
    static constexpr char32_t CodePoints = 0x110000;
    std::uint32_t Get(char32_t c) const
    {
        const auto &block = blocks_[c >> Shift];
        return block ? (*block)[c & Mask] : 0;
    }
    std::uint32_t &At(char32_t c)
    {
        auto &block = blocks_[c >> Shift];
        if (!block)
            block = std::make_unique<TBlock>();
        return (*block)[c & Mask];
    }
    void Clear()
    {
        for (auto &block : blocks_)
            block.reset();
    }

private:
    static constexpr unsigned Shift = 12;
    static constexpr char32_t Mask = (1U << Shift) - 1;
    using TBlock = std::array<std::uint32_t, std::size_t{1} << Shift>;
    std::array<std::unique_ptr<TBlock>, (CodePoints >> Shift)> blocks_;
};

} // namespace

struct TSearchIndex::TImpl : TGroongaDatabase {

    // The places each common symbol starts a token, one list each (see
    // FirstLists.h), written as the shard's changes are: none while it
    // changes, or for an index made before them.
    std::string folder;
    std::unique_ptr<TFirstLists> firsts;
    bool changed = false;

    // How many documents hold each character of the normalised text: the
    // count of a one-character keyword. In the text index it is the union
    // of every bigram that starts with the character, thousands of posting
    // lists for the commonest ones. An index made before these counts were
    // kept has no table for them and counts through the text index.
    std::unordered_map<char32_t, long long> characterCounts;
    bool countsChanged = false;
    TCodePointTable seenIn;     // per code point, the last document stamp that counted it
    TCodePointTable codeSeenIn; // likewise for the code points of the text as it stands
    std::uint32_t stamp = 0;
    // Per code point of a text, what it normalises to alone: Unknown,
    // Joining, or where in forms its length and code points start, plus
    // FormsFrom.
    static constexpr std::uint32_t Unknown = 0;
    static constexpr std::uint32_t Joining = 1;
    static constexpr std::uint32_t FormsFrom = 2;
    TCodePointTable formAt;
    std::vector<char32_t> forms;
    std::vector<char32_t> codes; // the text's code points, each once

    TImpl() = default;
    TImpl(const TImpl &) = delete;
    TImpl &operator=(const TImpl &) = delete;

    void Bind()
    {
        everyCharacter = KeepsEveryCharacter();
        if (characters)
            LoadCharacterCounts();
    }

    // Counts the document's characters in (delta 1) or out (delta -1).
    void CountCharacters(const std::string &value, long long delta)
    {
        if (!characters)
            return;
        if (++stamp == 0) {
            seenIn.Clear();
            codeSeenIn.Clear();
            stamp = 1;
        }
        countsChanged = true;
        if (CountEachCharacter(value, delta))
            return;
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(value, 0, normalized, bytes, count);
        for (const char *at = normalized, *end = normalized + bytes; at < end;)
            Count(NextCodePoint(at), delta);
        grn_obj_unlink(&ctx, string);
    }

    void ForgetCharacterScratch()
    {
        seenIn.Clear();
        codeSeenIn.Clear();
        formAt.Clear();
        forms = {};
        codes = {};
    }

    void Count(char32_t c, long long delta)
    {
        if (c < TCodePointTable::CodePoints && seenIn.Get(c) != stamp) {
            seenIn.At(c) = stamp;
            characterCounts[c] += delta;
        }
    }

    // Normalising every text a second time for its characters would cost
    // an index run about a tenth of its time. The normaliser joins a
    // character to the one before only when the second can combine
    // backwards (an accent, a voiced sound mark, a Hangul vowel…), so a
    // text without such a character normalises as each of its characters
    // does alone, and those forms are kept. False, with nothing counted:
    // the text has to be normalised whole (it holds such a character, a
    // NUL, which ends the normaliser's reading, or bytes that are not
    // UTF-8).
    bool CountEachCharacter(const std::string &value, long long delta)
    {
        codes.clear();
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(value.data());
        const auto length = static_cast<std::int32_t>(value.size());
        for (std::int32_t at = 0; at < length;) {
            UChar32 c = 0;
            U8_NEXT(bytes, at, length, c);
            if (c <= 0)
                return false;
            if (codeSeenIn.Get(static_cast<char32_t>(c)) == stamp)
                continue;
            codeSeenIn.At(static_cast<char32_t>(c)) = stamp;
            if (FormOf(static_cast<char32_t>(c)) == Joining)
                return false;
            codes.push_back(static_cast<char32_t>(c));
        }
        for (const char32_t c : codes) {
            const std::uint32_t form = formAt.Get(c) - FormsFrom;
            for (std::uint32_t i = 1; i <= forms[form]; ++i)
                Count(forms[form + i], delta);
        }
        return true;
    }

    // Where the code point's form alone starts in forms (plus FormsFrom),
    // or Joining when it may join the character before it.
    std::uint32_t FormOf(char32_t c)
    {
        if (formAt.Get(c) != Unknown)
            return formAt.Get(c);
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2 *composition = unorm2_getNFCInstance(&status);
        if (U_FAILURE(status))
            return formAt.At(c) = Joining;
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Utf8(c), 0, normalized, bytes, count);
        std::vector<char32_t> form;
        bool alone = true;
        for (const char *at = normalized, *end = normalized + bytes; at < end;) {
            const char32_t n = NextCodePoint(at);
            alone = alone && unorm2_hasBoundaryBefore(composition, static_cast<UChar32>(n));
            form.push_back(n);
        }
        grn_obj_unlink(&ctx, string);
        if (!alone)
            return formAt.At(c) = Joining;
        formAt.At(c) = static_cast<std::uint32_t>(forms.size()) + FormsFrom;
        forms.push_back(static_cast<char32_t>(form.size()));
        forms.insert(forms.end(), form.begin(), form.end());
        return formAt.Get(c);
    }

    std::string FirstListsPath() const { return folder + "/firsts"; }

    void OpenFirstLists()
    {
        if (textIndex && everyCharacter)
            firsts = TFirstLists::Open(FirstListsPath(), grn_table_size(&ctx, documents));
    }

    // Before the shard's first change its lists go, until the change is
    // written: a run stopped between leaves none rather than old ones.
    void Changing()
    {
        if (changed)
            return;
        changed = true;
        firsts.reset();
        std::error_code error;
        std::filesystem::remove(FirstListsPath(), error);
    }

    // The lists of the symbols that start UnionTokens tokens or more: the
    // lexicon holds tokens in the order of their bytes, so those starting
    // with one character come together.
    void WriteFirstLists()
    {
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        TFirstListsWriter writer(FirstListsPath());
        std::vector<grn_id> group;
        char32_t first = 0;
        const auto write = [&] {
            if (group.size() >= UnionTokens && IsSymbol(first))
                WriteFirstList(writer, ii, first, group);
            group.clear();
        };
        grn_table_cursor *cursor =
            grn_table_cursor_open(&ctx, terms, nullptr, 0, nullptr, 0, 0, -1, GRN_CURSOR_BY_KEY | GRN_CURSOR_ASCENDING);
        if (!cursor)
            throw std::runtime_error("reading the index's tokens");
        for (grn_id id; (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;) {
            void *key = nullptr;
            const int size = grn_table_cursor_get_key(&ctx, cursor, &key);
            std::int32_t at = 0;
            UChar32 c = -1;
            if (size > 0)
                U8_NEXT(static_cast<const std::uint8_t *>(key), at, size, c);
            if (c < 0)
                continue;
            if (static_cast<char32_t>(c) != first) {
                write();
                first = static_cast<char32_t>(c);
            }
            group.push_back(id);
        }
        grn_table_cursor_close(&ctx, cursor);
        write();
        writer.Finish(grn_table_size(&ctx, documents));
    }

    bool IsSymbol(char32_t c)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Utf8(c), GRN_STRING_WITH_TYPES, normalized, bytes, count);
        const unsigned char *types = grn_string_get_types(&ctx, string);
        const bool symbol = count == 1 && types && GRN_CHAR_TYPE(types[0]) == GRN_CHAR_SYMBOL;
        grn_obj_unlink(&ctx, string);
        return symbol;
    }

    // The tokens' postings merged: each document once, with every place
    // any of them takes in it.
    void WriteFirstList(TFirstListsWriter &writer, grn_ii *ii, char32_t c, const std::vector<grn_id> &ids)
    {
        const int elements = static_cast<int>(grn_ii_get_n_elements(&ctx, ii));
        std::vector<grn_ii_cursor *> cursors;
        std::vector<std::pair<grn_id, grn_ii_cursor *>> heap; // by document, the least first
        const auto later = [](const auto &a, const auto &b) { return a.first > b.first; };
        for (const grn_id id : ids)
            if (grn_ii_cursor *cursor = grn_ii_cursor_open(&ctx, ii, id, GRN_ID_NIL, GRN_ID_MAX, elements, 0)) {
                cursors.push_back(cursor);
                if (const grn_posting *posting = grn_ii_cursor_next(&ctx, cursor))
                    heap.emplace_back(posting->rid, cursor);
            }
        std::make_heap(heap.begin(), heap.end(), later);
        writer.Begin(c);
        std::vector<std::uint32_t> places;
        while (!heap.empty()) {
            const grn_id document = heap.front().first;
            places.clear();
            while (!heap.empty() && heap.front().first == document) {
                std::pop_heap(heap.begin(), heap.end(), later);
                grn_ii_cursor *cursor = heap.back().second;
                heap.pop_back();
                while (const grn_posting *place = grn_ii_cursor_next_pos(&ctx, cursor))
                    places.push_back(place->pos);
                if (const grn_posting *posting = grn_ii_cursor_next(&ctx, cursor)) {
                    heap.emplace_back(posting->rid, cursor);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
            std::sort(places.begin(), places.end());
            if (!places.empty())
                writer.Add(document, places);
        }
        writer.End();
        for (grn_ii_cursor *cursor : cursors)
            grn_ii_cursor_close(&ctx, cursor);
    }

    void LoadCharacterCounts()
    {
        grn_table_cursor *cursor = grn_table_cursor_open(&ctx, characters, nullptr, 0, nullptr, 0, 0, -1, 0);
        if (!cursor)
            return;
        for (grn_id id; (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;) {
            void *key = nullptr;
            const int size = grn_table_cursor_get_key(&ctx, cursor, &key);
            if (size <= 0)
                continue;
            const char *at = static_cast<const char *>(key);
            const char32_t c = NextCodePoint(at);
            TBuffer value(&ctx, false);
            grn_obj_get_value(&ctx, characterDocuments, id, &value);
            characterCounts[c] = GRN_INT64_VALUE(&value);
        }
        grn_table_cursor_close(&ctx, cursor);
    }

    void StoreCharacterCounts()
    {
        if (!characters || !countsChanged)
            return;
        for (const auto &[c, count] : characterCounts) {
            const std::string key = Utf8(c);
            const grn_id id =
                grn_table_add(&ctx, characters, key.data(), static_cast<unsigned int>(key.size()), nullptr);
            Check("storing character counts");
            SetInt(characterDocuments, id, count);
        }
        countsChanged = false;
    }

    // How a keyword is counted from the text index without a search: one
    // character (kana, kanji, a symbol…) from the character counts, and
    // otherwise, where the walk below can answer it exactly, as patterns of
    // tokens, one per term, as the keyword's plan says (KeywordPlan.h).
    struct TSlot {
        std::size_t term = 0;    // which of the keyword's terms
        unsigned int offset = 0; // position after the term's first token
        std::vector<grn_id> ids; // any of these tokens
        // or, for a symbol at the term's end, the places any token
        // starting with it takes
        const TFirstLists::TList *list = nullptr;
    };
    struct TPattern {
        std::optional<char32_t> character; // a keyword of one such character
        std::vector<TSlot> slots;          // none: no document holds the keyword
        std::size_t terms = 0;
        bool walkable = true; // false: a character too common to walk its tokens
    };
    // The most tokens one slot, and all of a keyword's, may stand for
    // before a search does better.
    static constexpr std::size_t MaxSlotTokens = 4096;
    static constexpr std::size_t MaxPatternTokens = 16384;

    bool everyCharacter = false; // the text index is made as now

    // The pattern of a keyword's terms, or nothing when a search has to
    // count it.
    std::optional<TPattern> KeywordPattern(const std::vector<std::string> &keywordTerms)
    {
        std::vector<std::vector<TNormalChar>> normalTerms;
        for (const std::string &term : keywordTerms) {
            const char *normalized = nullptr;
            unsigned int bytes = 0;
            unsigned int count = 0;
            grn_obj *string = Normalized(term, GRN_STRING_WITH_TYPES, normalized, bytes, count);
            const unsigned char *types = grn_string_get_types(&ctx, string);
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
                characters.push_back({std::string(first, at), c, kind});
            }
            grn_obj_unlink(&ctx, string);
            if (bytes >= GRN_TABLE_MAX_KEY_SIZE || count > MaxPlannedTermCharacters)
                return std::nullopt;
            normalTerms.push_back(std::move(characters));
        }
        const TKeywordPlan plan = PlanKeyword(normalTerms, everyCharacter);
        if (!plan.search.empty())
            return std::nullopt;
        TPattern pattern;
        pattern.terms = keywordTerms.size();
        pattern.character = plan.character;
        // Each run of bigram characters is thinned once its slots are in.
        std::size_t runFrom = 0;
        for (std::size_t i = 0; i < plan.places.size(); ++i) {
            const TTokenSlot &planned = plan.places[i];
            if (planned.run >= 0 && (i == 0 || plan.places[i - 1].run != planned.run))
                runFrom = pattern.slots.size();
            if (!(planned.prefix ? Prefixed(planned, pattern) : Exact(planned, pattern))) {
                pattern.slots.clear(); // a token no document holds: none holds the keyword
                break;
            }
            if (planned.run >= 0 && (i + 1 == plan.places.size() || plan.places[i + 1].run != planned.run))
                ThinRun(pattern.slots, runFrom);
        }
        std::size_t tokens = 0;
        for (const TSlot &slot : pattern.slots)
            tokens += std::min(slot.ids.size(), MaxSlotTokens + 1);
        if (tokens > MaxPatternTokens || std::any_of(pattern.slots.begin(), pattern.slots.end(), [](const TSlot &slot) {
                return slot.ids.size() > MaxSlotTokens;
            })) {
            if (!pattern.character)
                return std::nullopt;
            pattern.walkable = false;
        }
        return pattern;
    }

    // The slot of one token; false when no document holds it.
    bool Exact(const TTokenSlot &planned, TPattern &pattern)
    {
        const grn_id id =
            grn_table_get(&ctx, terms, planned.token.data(), static_cast<unsigned int>(planned.token.size()));
        pattern.slots.push_back(TSlot{planned.term, planned.offset, {id}});
        return id != GRN_ID_NIL;
    }

    // The slot of any token starting with a character: its list of places
    // where the shard keeps one, else the tokens themselves; false when no
    // document holds one.
    bool Prefixed(const TTokenSlot &planned, TPattern &pattern)
    {
        TSlot slot{planned.term, planned.offset, {}};
        if (firsts) {
            const char *at = planned.token.data();
            if (const TFirstLists::TList *list = firsts->Find(NextCodePoint(at))) {
                slot.list = list;
                pattern.slots.push_back(std::move(slot));
                return list->documents > 0;
            }
        }
        grn_table_cursor *cursor =
            grn_table_cursor_open(&ctx, terms, planned.token.data(), static_cast<unsigned int>(planned.token.size()),
                                  nullptr, 0, 0, -1, GRN_CURSOR_PREFIX);
        if (cursor) {
            for (grn_id id;
                 slot.ids.size() <= MaxSlotTokens && (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;)
                slot.ids.push_back(id);
            grn_table_cursor_close(&ctx, cursor);
        }
        const bool found = !slot.ids.empty();
        pattern.slots.push_back(std::move(slot));
        return found;
    }

    // In an index that keeps blanks, a run of bigram characters leaves no
    // gap: a token at one position and another two further on hold the
    // character between them in place (the one between starts with the
    // first's second character, and a bigram starts where it ends). So of a
    // run's slots, its first and last and no two more than two apart are
    // enough: the chain with the fewest postings is kept, the rest dropped.
    void ThinRun(std::vector<TSlot> &slots, std::size_t from)
    {
        const std::size_t n = slots.size() - from;
        if (n <= 2 || !textIndex)
            return;
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        std::vector<std::uint64_t> cost(n);
        std::vector<std::size_t> before(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t postings = 0;
            for (const grn_id id : slots[from + i].ids)
                postings += grn_ii_estimate_size(&ctx, ii, id);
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

    // The postings of one slot (one token's, or the union of several
    // tokens'), in document order, with the positions in the current
    // document read only as far as they are asked for.
    class TPostings {
    public:
        // documents: how many the index holds.
        TPostings(grn_ctx *ctx, grn_ii *ii, const TSlot &slot, std::uint64_t documents)
            : ctx_(ctx), ii_(ii), elements_(static_cast<int>(grn_ii_get_n_elements(ctx, ii)))
        {
            if (slot.list) {
                list_.emplace(*slot.list);
                postings_ = std::max<std::uint64_t>(1, slot.list->documents);
                return;
            }
            const std::vector<grn_id> &ids = slot.ids;
            cursors_.reserve(ids.size());
            for (const grn_id id : ids)
                if (grn_ii_cursor *cursor = grn_ii_cursor_open(ctx, ii, id, GRN_ID_NIL, GRN_ID_MAX, elements_, 0)) {
                    // How many documents hold about that many postings.
                    const std::uint64_t postings = std::max<std::uint64_t>(1, grn_ii_estimate_size(ctx, ii, id));
                    postings_ += postings;
                    cursors_.push_back(
                        TCursor{cursor, id, std::max<std::uint64_t>(1, documents / postings) * SeekPostings});
                    if (Step(cursors_.back(), GRN_ID_NIL + 1))
                        heap_.emplace_back(cursors_.back().document, cursors_.size() - 1);
                }
            std::make_heap(heap_.begin(), heap_.end(), TLater{});
        }
        ~TPostings()
        {
            for (const TCursor &cursor : cursors_)
                grn_ii_cursor_close(ctx_, cursor.cursor);
        }
        TPostings(const TPostings &) = delete;
        TPostings &operator=(const TPostings &) = delete;

        // Reading a thousand postings costs about as much as opening a
        // cursor again.
        static constexpr std::uint64_t SeekPostings = 1000;

        // About how many postings the slot's tokens have.
        std::uint64_t Postings() const { return postings_; }

        // The first document at or after target that holds a token, or
        // nothing when none does.
        grn_id SkipTo(grn_id target)
        {
            kept_ = false;
            if (list_) {
                if (!listEnded_ && (listDocument_ == GRN_ID_NIL || listDocument_ < target)) {
                    listEnded_ = !list_->SkipTo(target);
                    listDocument_ = list_->Document();
                    listPlace_ = -1;
                }
                return listEnded_ ? GRN_ID_NIL : listDocument_;
            }
            while (!heap_.empty() && heap_.front().first < target) {
                TCursor &cursor = cursors_[heap_.front().second];
                if (!Seek(cursor, target)) {
                    std::pop_heap(heap_.begin(), heap_.end(), TLater{});
                    heap_.pop_back();
                } else if (heap_.size() == 1) {
                    heap_.front().first = cursor.document;
                } else {
                    std::pop_heap(heap_.begin(), heap_.end(), TLater{});
                    heap_.back().first = cursor.document;
                    std::push_heap(heap_.begin(), heap_.end(), TLater{});
                }
            }
            here_.clear();
            return heap_.empty() ? GRN_ID_NIL : heap_.front().first;
        }

        // The first position at or after wanted in the current document,
        // or nothing; asked for positions that never go back.
        bool PositionFrom(std::int64_t wanted, std::int64_t &found)
        {
            if (list_) {
                for (std::uint32_t place = 0; listPlace_ < wanted;)
                    listPlace_ = list_->NextPlace(place) ? place : INT64_MAX;
                found = listPlace_;
                return found != INT64_MAX;
            }
            if (here_.empty())
                FindHere();
            found = INT64_MAX;
            for (TCursor *cursor : here_) {
                while (cursor->position < wanted) {
                    const grn_posting *posting = grn_ii_cursor_next_pos(ctx_, cursor->cursor);
                    cursor->position = posting ? static_cast<std::int64_t>(posting->pos) : INT64_MAX;
                }
                found = std::min(found, cursor->position);
            }
            return found != INT64_MAX;
        }

        // Slots walking the same tokens at several offsets of a term ("--"
        // at each second character of "--------") share the postings: the
        // positions read in a document are kept, each slot going on from
        // where it last stood in them (next).
        void Share() { shared_ = true; }
        bool Shared() const { return shared_; }
        bool KeptPositionFrom(std::int64_t wanted, std::size_t &next, std::int64_t &found)
        {
            if (!kept_) {
                positions_.clear();
                kept_ = true;
            }
            while (next < positions_.size() && positions_[next] < wanted)
                ++next;
            while (next == positions_.size()) {
                std::int64_t position = 0;
                if (!PositionFrom(positions_.empty() ? 0 : positions_.back() + 1, position))
                    return false;
                positions_.push_back(position);
                if (position < wanted)
                    ++next;
            }
            found = positions_[next];
            return true;
        }

    private:
        // The cursors at the current document: the heap's top, and below it
        // only entries of the same document lead to more of them.
        void FindHere()
        {
            const grn_id document = heap_.front().first;
            stack_.assign(1, 0);
            while (!stack_.empty()) {
                const std::size_t k = stack_.back();
                stack_.pop_back();
                TCursor &cursor = cursors_[heap_[k].second];
                cursor.position = -1;
                here_.push_back(&cursor);
                for (std::size_t child = 2 * k + 1; child <= 2 * k + 2 && child < heap_.size(); ++child)
                    if (heap_[child].first == document)
                        stack_.push_back(child);
            }
        }

        struct TCursor {
            grn_ii_cursor *cursor;
            grn_id token;
            std::uint64_t far; // documents ahead worth opening the cursor again for
            grn_id document = GRN_ID_NIL;
            std::int64_t position = -1; // the last read in the document
        };
        struct TLater {
            bool operator()(const std::pair<grn_id, std::size_t> &a, const std::pair<grn_id, std::size_t> &b) const
            {
                return a.first > b.first;
            }
        };
        // Moves a cursor to the first document at or after target: false
        // when there is none.
        bool Step(TCursor &cursor, grn_id target)
        {
            while (const grn_posting *posting = grn_ii_cursor_next(ctx_, cursor.cursor))
                if (posting->rid >= target) {
                    cursor.document = posting->rid;
                    return true;
                }
            return false;
        }
        bool Seek(TCursor &cursor, grn_id target)
        {
            if (target - cursor.document > cursor.far) {
                // Far ahead: opened again there, the cursor passes over the
                // postings between without reading them.
                grn_ii_cursor *again = grn_ii_cursor_open(ctx_, ii_, cursor.token, target, GRN_ID_MAX, elements_, 0);
                if (!again)
                    return false; // no posting from there on
                grn_ii_cursor_close(ctx_, cursor.cursor);
                cursor.cursor = again;
            }
            return Step(cursor, target);
        }
        grn_ctx *ctx_;
        grn_ii *ii_;
        int elements_;
        std::uint64_t postings_ = 0;
        std::vector<TCursor> cursors_;
        std::vector<std::pair<grn_id, std::size_t>> heap_; // a min-heap of (document, cursor)
        std::vector<TCursor *> here_;                      // the cursors at the current document
        std::vector<std::size_t> stack_;
        std::optional<TFirstCursor> list_; // instead of cursors_, a symbol's places
        grn_id listDocument_ = GRN_ID_NIL;
        bool listEnded_ = false;
        std::int64_t listPlace_ = -1; // the last read in the document
        bool shared_ = false;
        bool kept_ = false;                   // positions_ holds the current document's
        std::vector<std::int64_t> positions_; // in order
    };

    // Whether the current document holds a term: each of its slots'
    // tokens at the slot's offset from a common start. postings[of[s]] are
    // slot s's, and next[s] where it stands in them when they are shared.
    static bool TermHeld(std::vector<std::unique_ptr<TPostings>> &postings, const std::vector<std::size_t> &of,
                         std::vector<std::size_t> &next, const std::vector<TSlot> &slots, std::size_t from,
                         std::size_t to)
    {
        std::int64_t start = 0;
        return to - from == 1 || TermFrom(postings, of, next, slots, from, to, start);
    }

    // The first start at or after start where the current document holds a
    // term, into start: false when there is none. Asked again with a later
    // start, it goes on from where it stood.
    static bool TermFrom(std::vector<std::unique_ptr<TPostings>> &postings, const std::vector<std::size_t> &of,
                         std::vector<std::size_t> &next, const std::vector<TSlot> &slots, std::size_t from,
                         std::size_t to, std::int64_t &start)
    {
        for (std::size_t s = from; s < to;) {
            const std::int64_t wanted = start + slots[s].offset;
            std::int64_t found = 0;
            TPostings &slot = *postings[of[s]];
            if (!(slot.Shared() ? slot.KeptPositionFrom(wanted, next[s], found) : slot.PositionFrom(wanted, found)))
                return false;
            if (found == wanted) {
                ++s;
            } else {
                start = found - slots[s].offset;
                s = from;
            }
        }
        return true;
    }

    // The documents holding every slot of slots, each told to visit with
    // the postings it can read positions from (postings[of[s]] slot s's,
    // next[s] set back to 0). The slots' postings are walked side by side
    // in document order.
    template <typename TVisit> void WalkDocuments(const std::vector<TSlot> &slots, TVisit &&visit)
    {
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        std::vector<std::unique_ptr<TPostings>> postings;
        std::vector<std::size_t> of(slots.size());
        const std::uint64_t held = grn_table_size(&ctx, documents);
        for (std::size_t s = 0; s < slots.size(); ++s) {
            const auto same =
                std::find_if(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(s), [&](const TSlot &before) {
                    return before.ids == slots[s].ids && before.list == slots[s].list;
                });
            if (same != slots.begin() + static_cast<std::ptrdiff_t>(s)) {
                of[s] = of[static_cast<std::size_t>(same - slots.begin())];
                postings[of[s]]->Share();
            } else {
                of[s] = postings.size();
                postings.push_back(std::make_unique<TPostings>(&ctx, ii, slots[s], held));
            }
        }
        std::vector<std::size_t> next(slots.size());
        // The postings with the fewest entries are asked first: a document
        // they all hold is offered to the others.
        std::vector<std::size_t> order(postings.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return postings[a]->Postings() < postings[b]->Postings();
        });
        grn_id target = GRN_ID_NIL + 1;
        while (true) {
            bool more = true;
            for (std::size_t i = 0; i < order.size() && more;) {
                const grn_id at = postings[order[i]]->SkipTo(target);
                more = at != GRN_ID_NIL;
                if (at > target) {
                    target = at;
                    i = i == 0 ? 1 : 0;
                } else {
                    ++i;
                }
            }
            if (!more)
                break;
            std::fill(next.begin(), next.end(), 0);
            visit(target, postings, of, next);
            ++target;
        }
    }

    // The documents holding a pattern, every term in them: of those
    // holding every slot, only these have their positions compared.
    long long PatternDocuments(const TPattern &pattern, long long start, std::size_t limit, std::vector<grn_id> &ids)
    {
        const std::vector<TSlot> &slots = pattern.slots;
        if (slots.empty())
            return 0;
        if (EndsInUnion(pattern))
            return UnionEndDocuments(pattern, start, limit, ids);
        // Each term's slots, from and to.
        std::vector<std::pair<std::size_t, std::size_t>> termSlots;
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (s == 0 || slots[s].term != slots[s - 1].term)
                termSlots.emplace_back(s, s + 1);
            else
                termSlots.back().second = s + 1;
        long long count = 0;
        WalkDocuments(slots, [&](grn_id document, std::vector<std::unique_ptr<TPostings>> &postings,
                                 const std::vector<std::size_t> &of, std::vector<std::size_t> &next) {
            const bool holds = std::all_of(termSlots.begin(), termSlots.end(), [&](const auto &range) {
                return TermHeld(postings, of, next, slots, range.first, range.second);
            });
            if (holds) {
                if (count >= start && ids.size() < limit)
                    ids.push_back(document);
                ++count;
            }
        });
        return count;
    }

    // A keyword of one term ending in the lone last character of a run of
    // bigram characters ("vimの", or "g(" in a shard without its symbols'
    // lists) takes there any token starting with that character: hundreds
    // of posting lists for a common one. Walked beside the rest, each
    // document the rest offers moves most of their cursors through a heap. When the rest is in far fewer
    // documents, it is faster to find first where it stands, and then read
    // each of those tokens' postings once against those places; when it is
    // nearly as common ("1)"), reading all its places costs more than the
    // heap.
    static constexpr std::size_t UnionTokens = 16;
    static constexpr std::uint64_t UnionToRest = 4;
    bool EndsInUnion(const TPattern &pattern)
    {
        const std::vector<TSlot> &slots = pattern.slots;
        if (pattern.terms != 1 || slots.size() < 2 || slots.back().ids.size() < UnionTokens)
            return false;
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        const auto postings = [&](const TSlot &slot) {
            std::uint64_t sum = 0;
            for (const grn_id id : slot.ids)
                sum += grn_ii_estimate_size(&ctx, ii, id);
            return sum;
        };
        std::uint64_t rest = UINT64_MAX;
        for (std::size_t s = 0; s + 1 < slots.size(); ++s)
            rest = std::min(rest, postings(slots[s]));
        return rest < postings(slots.back()) / UnionToRest;
    }

    long long UnionEndDocuments(const TPattern &pattern, long long start, std::size_t limit, std::vector<grn_id> &ids)
    {
        const std::vector<TSlot> head(pattern.slots.begin(), pattern.slots.end() - 1);
        const TSlot &last = pattern.slots.back();
        // The documents the rest of the term stands in (in order), and the
        // positions the last character may take in each: held[k]'s from
        // wantedFrom[k] to wantedFrom[k + 1].
        std::vector<grn_id> held;
        std::vector<std::size_t> wantedFrom;
        std::vector<std::uint32_t> wanted;
        WalkDocuments(head, [&](grn_id document, std::vector<std::unique_ptr<TPostings>> &postings,
                                const std::vector<std::size_t> &of, std::vector<std::size_t> &next) {
            const std::size_t before = wanted.size();
            for (std::int64_t at = 0; TermFrom(postings, of, next, head, 0, head.size(), at); ++at)
                wanted.push_back(static_cast<std::uint32_t>(at + last.offset));
            if (wanted.size() > before) {
                held.push_back(document);
                wantedFrom.push_back(before);
            }
        });
        wantedFrom.push_back(wanted.size());
        if (held.empty())
            return 0;

        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        const int elements = static_cast<int>(grn_ii_get_n_elements(&ctx, ii));
        const std::uint64_t documentsHeld = grn_table_size(&ctx, documents);
        // The longest lists first: they hold the character in the most
        // documents, which the shorter ones then pass over.
        std::vector<std::pair<std::uint64_t, grn_id>> tokens;
        tokens.reserve(last.ids.size());
        for (const grn_id id : last.ids)
            tokens.emplace_back(std::max<std::uint64_t>(1, grn_ii_estimate_size(&ctx, ii, id)), id);
        std::sort(tokens.rbegin(), tokens.rend());
        std::vector<char> matched(held.size(), 0);
        std::vector<std::size_t> open(held.size()); // the documents not matched yet
        std::iota(open.begin(), open.end(), 0);
        std::size_t matchedSince = 0; // since open was last pruned
        for (const auto &[postings, id] : tokens) {
            if (open.empty())
                break;
            const grn_id lastDocument = held[open.back()];
            grn_ii_cursor *cursor = grn_ii_cursor_open(&ctx, ii, id, held[open.front()], lastDocument, elements, 0);
            const std::uint64_t far = std::max<std::uint64_t>(1, documentsHeld / postings) * TPostings::SeekPostings;
            const grn_posting *posting = cursor ? grn_ii_cursor_next(&ctx, cursor) : nullptr;
            for (std::size_t k = 0; posting && k < open.size();) {
                const grn_id document = held[open[k]];
                if (posting->rid < document) {
                    if (document - posting->rid > far) {
                        // Far behind: opened again there, the cursor passes
                        // over the postings between without reading them.
                        grn_ii_cursor_close(&ctx, cursor);
                        cursor = grn_ii_cursor_open(&ctx, ii, id, document, lastDocument, elements, 0);
                    }
                    posting = cursor ? grn_ii_cursor_next(&ctx, cursor) : nullptr;
                } else if (posting->rid > document) {
                    const grn_id rid = posting->rid;
                    k = static_cast<std::size_t>(
                        std::lower_bound(open.begin() + static_cast<std::ptrdiff_t>(k), open.end(), rid,
                                         [&](std::size_t h, grn_id r) { return held[h] < r; }) -
                        open.begin());
                } else {
                    if (!matched[open[k]]) {
                        const std::uint32_t *w = wanted.data() + wantedFrom[open[k]];
                        const std::uint32_t *end = wanted.data() + wantedFrom[open[k] + 1];
                        while (w < end) {
                            const grn_posting *place = grn_ii_cursor_next_pos(&ctx, cursor);
                            if (!place)
                                break;
                            while (w < end && *w < place->pos)
                                ++w;
                            if (w < end && *w == place->pos) {
                                matched[open[k]] = 1;
                                ++matchedSince;
                                break;
                            }
                        }
                    }
                    ++k;
                    posting = grn_ii_cursor_next(&ctx, cursor);
                }
            }
            if (cursor)
                grn_ii_cursor_close(&ctx, cursor);
            if (matchedSince * 8 > open.size()) {
                open.erase(std::remove_if(open.begin(), open.end(), [&](std::size_t k) { return matched[k] != 0; }),
                           open.end());
                matchedSince = 0;
            }
        }
        long long count = 0;
        for (std::size_t k = 0; k < held.size(); ++k)
            if (matched[k]) {
                if (count >= start && ids.size() < limit)
                    ids.push_back(held[k]);
                ++count;
            }
        return count;
    }

    // Whether a text (normalised) holds a term (normalised) as a count
    // takes it: with no letter before a leading letter or after a trailing
    // one, and likewise for digits.
    static bool HoldsForm(std::string_view text, std::string_view form)
    {
        const auto kind = [](char c) { return c >= 'a' && c <= 'z' ? 1 : c >= '0' && c <= '9' ? 2 : 0; };
        const int first = kind(form.front());
        const int last = kind(form.back());
        for (std::size_t at = text.find(form); at != std::string_view::npos; at = text.find(form, at + 1)) {
            const std::size_t end = at + form.size();
            if ((first == 0 || at == 0 || kind(text[at - 1]) != first) &&
                (last == 0 || end == text.size() || kind(text[end]) != last))
                return true;
        }
        return false;
    }

    // Whether a document holds every term, read from its text.
    bool HoldsTerms(grn_id id, const std::vector<std::string> &forms)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Value(text, id), 0, normalized, bytes, count);
        const std::string_view body(normalized, bytes);
        const bool holds =
            std::all_of(forms.begin(), forms.end(), [&](const std::string &form) { return HoldsForm(body, form); });
        grn_obj_unlink(&ctx, string);
        return holds;
    }

    std::string NormalizedTerm(const std::string &term)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(term, 0, normalized, bytes, count);
        std::string form(normalized, bytes);
        grn_obj_unlink(&ctx, string);
        return form;
    }

    bool HoldsCharacter(grn_id id, char32_t c)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Value(text, id), 0, normalized, bytes, count);
        bool holds = false;
        for (const char *at = normalized, *end = normalized + bytes; at < end && !holds;)
            holds = NextCodePoint(at) == c;
        grn_obj_unlink(&ctx, string);
        return holds;
    }

    // The documents from the start'th on that hold the character, read in
    // the order of the index.
    std::vector<grn_id> DocumentsHolding(char32_t c, long long start, std::size_t limit)
    {
        std::vector<grn_id> ids;
        grn_table_cursor *cursor = grn_table_cursor_open(&ctx, documents, nullptr, 0, nullptr, 0, 0, -1,
                                                         GRN_CURSOR_BY_ID | GRN_CURSOR_ASCENDING);
        if (!cursor)
            return ids;
        long long matched = 0;
        for (grn_id id; ids.size() < limit && (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;)
            if (HoldsCharacter(id, c) && matched++ >= start)
                ids.push_back(id);
        grn_table_cursor_close(&ctx, cursor);
        return ids;
    }

    // Every document of the file at path: key path, or path#line.
    void RemoveDocumentsOf(const std::string &path)
    {
        std::vector<std::string> keys;
        grn_table_cursor *cursor = grn_table_cursor_open(
            &ctx, documents, path.data(), static_cast<unsigned int>(path.size()), nullptr, 0, 0, -1, GRN_CURSOR_PREFIX);
        if (!cursor)
            return;
        while (grn_table_cursor_next(&ctx, cursor) != GRN_ID_NIL) {
            void *key = nullptr;
            const int size = grn_table_cursor_get_key(&ctx, cursor, &key);
            const std::string k(static_cast<const char *>(key), static_cast<std::size_t>(size));
            if (k == path || (k.size() > path.size() && k[path.size()] == '#'))
                keys.push_back(k);
        }
        grn_table_cursor_close(&ctx, cursor);
        if (!keys.empty())
            Changing();
        for (const std::string &k : keys) {
            if (characters) {
                const grn_id id = grn_table_get(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
                if (id != GRN_ID_NIL)
                    CountCharacters(Value(text, id), -1);
            }
            grn_table_delete(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
        }
        Check("removing documents");
    }

    TFoundDocument Found(grn_id id, const std::vector<std::string> &terms)
    {
        TFoundDocument found;
        found.id = id;
        found.title = Value(title, id);
        found.source = Key(id);
        // Most documents show their terms early: the start first, and
        // further only when it shows none.
        const std::string body = Value(text, id);
        constexpr std::size_t Start = TSearchIndex::ListedBytes / 8;
        found.lines = FindConcordance(Truncated(body, Start), terms, TSearchIndex::ListedLines).lines;
        if (found.lines.empty() && body.size() > Start)
            found.lines =
                FindConcordance(Truncated(body, TSearchIndex::ListedBytes), terms, TSearchIndex::ListedLines).lines;
        return found;
    }
};

TSearchIndex::TSearchIndex(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TSearchIndex::~TSearchIndex() = default;

std::unique_ptr<TSearchIndex> TSearchIndex::Open(const std::string &folder)
{
    auto impl = std::make_unique<TImpl>();
    impl->OpenIn(folder);
    impl->Bind();
    impl->folder = folder;
    impl->OpenFirstLists();
    return std::unique_ptr<TSearchIndex>(new TSearchIndex(std::move(impl)));
}

long long TSearchIndex::DocumentCount()
{
    return grn_table_size(&impl_->ctx, impl_->documents);
}

TSearchResult TSearchIndex::Search(const std::string &keyword, long long start, std::size_t limit)
{
    grn_ctx *ctx = &impl_->ctx;
    const std::vector<std::string> terms = KeywordTerms(keyword);
    TSearchResult result;
    result.documents = DocumentCount();
    result.start = std::max(0LL, start);
    const auto listed = [&](const std::vector<grn_id> &ids) {
        for (const grn_id id : ids)
            result.first.push_back(impl_->Found(id, terms));
        return result;
    };

    // One character (not an ASCII letter or digit), counted as the index
    // was loaded, its first matches read from the documents when it is
    // common enough for a few of them to hold them; any other keyword the
    // walk can answer from the tokens' posting lists.
    const std::optional<TSearchIndex::TImpl::TPattern> pattern =
        terms.empty() ? std::nullopt : impl_->KeywordPattern(terms);
    std::optional<char32_t> one;
    if (pattern && pattern->character && impl_->characters)
        one = pattern->character;
    if (one) {
        const auto known = impl_->characterCounts.find(*one);
        result.count = known == impl_->characterCounts.end() ? 0 : known->second;
        if (result.start >= result.count || limit == 0)
            return result;
        const long long wanted = result.start + static_cast<long long>(limit);
        if (wanted * result.documents / result.count <= MaxDocumentsRead)
            return listed(impl_->DocumentsHolding(*one, result.start, limit));
        if (pattern->walkable && impl_->textIndex) {
            // Its matches, from the tokens that start with it.
            std::vector<grn_id> ids;
            impl_->PatternDocuments(*pattern, result.start, limit, ids);
            return listed(ids);
        }
    } else if (pattern && pattern->walkable && impl_->textIndex) {
        std::vector<grn_id> ids;
        result.count = impl_->PatternDocuments(*pattern, result.start, limit, ids);
        return listed(ids);
    }
    // What else a search finds, in an index that keeps blanks, is read
    // again to be sure: it cannot tell a word from its start.
    const bool checked = !one && impl_->everyCharacter && impl_->textIndex;

    grn_obj *hits = nullptr;
    grn_obj *records = impl_->documents;
    if (!terms.empty()) {
        grn_obj *expr = nullptr;
        grn_obj *record = nullptr;
        GRN_EXPR_CREATE_FOR_QUERY(ctx, impl_->documents, expr, record);
        if (!expr)
            throw std::runtime_error("the search could not be prepared");
        // text @ "term" && text @ "term" ...: each term a phrase of its own,
        // handed over as a value, never parsed as query syntax.
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const std::string form = checked ? terms[i] : SearchForm(terms[i]);
            grn_expr_append_obj(ctx, expr, impl_->text, GRN_OP_GET_VALUE, 1);
            grn_expr_append_const_str(ctx, expr, form.data(), static_cast<unsigned int>(form.size()), GRN_OP_PUSH, 1);
            grn_expr_append_op(ctx, expr, GRN_OP_MATCH, 2);
            if (i > 0)
                grn_expr_append_op(ctx, expr, GRN_OP_AND, 2);
        }
        hits = grn_table_select(ctx, impl_->documents, expr, nullptr, GRN_OP_OR);
        grn_obj_unlink(ctx, expr);
        if (!hits) {
            // A term that normalises to nothing matches no document.
            ctx->rc = GRN_SUCCESS;
            return result;
        }
        records = hits;
    }
    if (checked && hits) {
        std::vector<std::string> forms;
        forms.reserve(terms.size());
        for (const std::string &term : terms)
            forms.push_back(impl_->NormalizedTerm(term));
        std::vector<grn_id> ids;
        grn_table_cursor *all = grn_table_cursor_open(ctx, hits, nullptr, 0, nullptr, 0, 0, -1, GRN_CURSOR_ASCENDING);
        for (grn_id id; all && (id = grn_table_cursor_next(ctx, all)) != GRN_ID_NIL;) {
            void *key = nullptr;
            grn_table_cursor_get_key(ctx, all, &key);
            if (impl_->HoldsTerms(*static_cast<grn_id *>(key), forms)) {
                if (result.count >= result.start && ids.size() < limit)
                    ids.push_back(*static_cast<grn_id *>(key));
                ++result.count;
            }
        }
        if (all)
            grn_table_cursor_close(ctx, all);
        grn_obj_unlink(ctx, hits);
        return listed(ids);
    }
    if (!one)
        result.count = grn_table_size(ctx, records);
    grn_table_cursor *cursor =
        result.start >= result.count || limit == 0
            ? nullptr
            : grn_table_cursor_open(ctx, records, nullptr, 0, nullptr, 0, static_cast<int>(result.start),
                                    static_cast<int>(limit), GRN_CURSOR_ASCENDING);
    std::vector<grn_id> ids;
    if (cursor) {
        for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
            if (hits) {
                void *key = nullptr;
                grn_table_cursor_get_key(ctx, cursor, &key);
                id = *static_cast<grn_id *>(key);
            }
            ids.push_back(id);
        }
        grn_table_cursor_close(ctx, cursor);
    }
    if (hits)
        grn_obj_unlink(ctx, hits);
    return listed(ids);
}

std::optional<TDocumentView> TSearchIndex::Document(long long id, const std::string &keyword)
{
    if (id <= 0 || id > GRN_ID_MAX ||
        grn_table_at(&impl_->ctx, impl_->documents, static_cast<grn_id>(id)) == GRN_ID_NIL)
        return std::nullopt;
    const auto record = static_cast<grn_id>(id);
    TDocumentView view;
    view.id = id;
    view.title = impl_->Value(impl_->title, record);
    view.source = impl_->Key(record);
    const std::string text = impl_->Value(impl_->text, record);
    view.partly = text.size() > ViewBytes;
    view.concordance = FindConcordance(Truncated(text, ViewBytes), KeywordTerms(keyword), ViewLines);
    return view;
}

std::vector<std::pair<std::string, TIndexedFile>> TSearchIndex::Files()
{
    std::vector<std::pair<std::string, TIndexedFile>> files;
    grn_ctx *ctx = &impl_->ctx;
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, impl_->files, nullptr, 0, nullptr, 0, 0, -1, 0);
    if (!cursor)
        return files;
    for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
        void *key = nullptr;
        const int size = grn_table_cursor_get_key(ctx, cursor, &key);
        TIndexedFile file;
        TBuffer value(ctx, false);
        grn_obj_get_value(ctx, impl_->fileMtime, id, &value);
        file.mtimeNs = GRN_INT64_VALUE(&value);
        GRN_BULK_REWIND(&value);
        grn_obj_get_value(ctx, impl_->fileSize, id, &value);
        file.size = GRN_INT64_VALUE(&value);
        files.emplace_back(std::string(static_cast<const char *>(key), static_cast<std::size_t>(size)), file);
    }
    grn_table_cursor_close(ctx, cursor);
    return files;
}

void TSearchIndex::AddDocument(const TDocument &document)
{
    grn_ctx *ctx = &impl_->ctx;
    impl_->Changing();
    const std::string key = Truncated(document.key, GRN_TABLE_MAX_KEY_SIZE - 1);
    int added = 0;
    const grn_id id = grn_table_add(ctx, impl_->documents, key.data(), static_cast<unsigned int>(key.size()), &added);
    impl_->Check("adding a document");
    if (!added) // a second document under the same key takes the first's place
        impl_->CountCharacters(impl_->Value(impl_->text, id), -1);
    impl_->CountCharacters(document.text, 1);
    impl_->SetText(impl_->title, id, Truncated(document.title, MaxTitle));
    // The normaliser drops other control characters, tabs among them,
    // which would join what they part: they are kept as blanks.
    if (std::any_of(document.text.begin(), document.text.end(), Parting)) {
        std::string text = document.text;
        std::replace_if(text.begin(), text.end(), Parting, ' ');
        impl_->SetText(impl_->text, id, text);
    } else {
        impl_->SetText(impl_->text, id, document.text);
    }
}

void TSearchIndex::SetFile(const std::string &path, const TIndexedFile &file)
{
    grn_ctx *ctx = &impl_->ctx;
    const grn_id fileId =
        grn_table_add(ctx, impl_->files, path.data(), static_cast<unsigned int>(path.size()), nullptr);
    impl_->Check("adding a file");
    impl_->SetInt(impl_->fileMtime, fileId, file.mtimeNs);
    impl_->SetInt(impl_->fileSize, fileId, file.size);
}

void TSearchIndex::RemoveFile(const std::string &path)
{
    impl_->RemoveDocumentsOf(path);
    grn_table_delete(&impl_->ctx, impl_->files, path.data(), static_cast<unsigned int>(path.size()));
    impl_->ctx.rc = GRN_SUCCESS;
}

bool TSearchIndex::KeepsEveryCharacter() const
{
    return impl_->everyCharacter;
}

void TSearchIndex::DropTextIndex()
{
    impl_->Changing();
    impl_->TGroongaDatabase::DropTextIndex();
}

void TSearchIndex::BuildTextIndex()
{
    // A shard is built once loaded: what told its characters apart is let
    // go while several shards are built side by side.
    impl_->ForgetCharacterScratch();
    impl_->Changing();
    impl_->TGroongaDatabase::BuildTextIndex();
}

void TSearchIndex::Flush()
{
    impl_->StoreCharacterCounts();
    grn_obj_flush_recursive(&impl_->ctx, impl_->db);
    impl_->Check("writing the index");
    if (impl_->changed && impl_->textIndex && impl_->everyCharacter) {
        impl_->WriteFirstLists();
        impl_->changed = false;
        impl_->OpenFirstLists();
    }
}
