#include "index/PatternWalk.h"

#include "index/Postings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>

namespace {

// The first start at or after start where the current document holds a
// term, into start: false when there is none. Asked again with a later
// start, it goes on from where it stood.
bool TermFrom(std::vector<std::unique_ptr<TPostings>> &postings, const std::vector<std::size_t> &of,
              std::vector<std::size_t> &next, const std::vector<TPatternSlot> &slots, std::size_t from, std::size_t to,
              std::int64_t &start)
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

// Whether the current document holds a term: each of its slots'
// tokens at the slot's offset from a common start. postings[of[s]] are
// slot s's, and next[s] where it stands in them when they are shared.
bool TermHeld(std::vector<std::unique_ptr<TPostings>> &postings, const std::vector<std::size_t> &of,
              std::vector<std::size_t> &next, const std::vector<TPatternSlot> &slots, std::size_t from, std::size_t to)
{
    std::int64_t start = 0;
    return to - from == 1 || TermFrom(postings, of, next, slots, from, to, start);
}

// The documents holding every slot of slots, each told to visit with
// the postings it can read positions from (postings[of[s]] slot s's,
// next[s] set back to 0). The slots' postings are walked side by side
// in document order.
template <typename TVisit>
void WalkDocuments(TGroongaDatabase &database, const std::vector<TPatternSlot> &slots, TVisit &&visit)
{
    auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
    std::vector<std::unique_ptr<TPostings>> postings;
    std::vector<std::size_t> of(slots.size());
    const std::uint64_t held = grn_table_size(&database.ctx, database.documents);
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const auto same = std::find_if(
            slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(s),
            [&](const TPatternSlot &before) { return before.ids == slots[s].ids && before.list == slots[s].list; });
        if (same != slots.begin() + static_cast<std::ptrdiff_t>(s)) {
            of[s] = of[static_cast<std::size_t>(same - slots.begin())];
            postings[of[s]]->Share();
        } else {
            of[s] = postings.size();
            postings.push_back(std::make_unique<TPostings>(&database.ctx, ii, slots[s].ids, slots[s].list, held));
        }
    }
    std::vector<std::size_t> next(slots.size());
    // The postings with the fewest entries are asked first: a document
    // they all hold is offered to the others.
    std::vector<std::size_t> order(postings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return postings[a]->Postings() < postings[b]->Postings(); });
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

// A keyword of one term ending in the lone last character of a run of
// bigram characters ("vimの", or "g(" in a shard without its symbols'
// lists) takes there any token starting with that character: hundreds
// of posting lists for a common one. Walked beside the rest, each
// document the rest offers moves most of their cursors through a heap. When the rest is in far fewer
// documents, it is faster to find first where it stands, and then read
// each of those tokens' postings once against those places; when it is
// nearly as common ("1)"), reading all its places costs more than the
// heap.
constexpr std::uint64_t UnionToRest = 4;
bool EndsInUnion(TGroongaDatabase &database, const TPattern &pattern)
{
    const std::vector<TPatternSlot> &slots = pattern.slots;
    if (pattern.terms != 1 || slots.size() < 2 || slots.back().ids.size() < UnionTokens)
        return false;
    auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
    const auto postings = [&](const TPatternSlot &slot) {
        std::uint64_t sum = 0;
        for (const grn_id id : slot.ids)
            sum += grn_ii_estimate_size(&database.ctx, ii, id);
        return sum;
    };
    std::uint64_t rest = UINT64_MAX;
    for (std::size_t s = 0; s + 1 < slots.size(); ++s)
        rest = std::min(rest, postings(slots[s]));
    return rest < postings(slots.back()) / UnionToRest;
}

long long UnionEndDocuments(TGroongaDatabase &database, const TPattern &pattern, long long start, std::size_t limit,
                            std::vector<grn_id> &ids)
{
    const std::vector<TPatternSlot> head(pattern.slots.begin(), pattern.slots.end() - 1);
    const TPatternSlot &last = pattern.slots.back();
    // The documents the rest of the term stands in (in order), and the
    // positions the last character may take in each: held[k]'s from
    // wantedFrom[k] to wantedFrom[k + 1].
    std::vector<grn_id> held;
    std::vector<std::size_t> wantedFrom;
    std::vector<std::uint32_t> wanted;
    WalkDocuments(database, head,
                  [&](grn_id document, std::vector<std::unique_ptr<TPostings>> &postings,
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

    auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
    const int elements = static_cast<int>(grn_ii_get_n_elements(&database.ctx, ii));
    const std::uint64_t documentsHeld = grn_table_size(&database.ctx, database.documents);
    // The longest lists first: they hold the character in the most
    // documents, which the shorter ones then pass over.
    std::vector<std::pair<std::uint64_t, grn_id>> tokens;
    tokens.reserve(last.ids.size());
    for (const grn_id id : last.ids)
        tokens.emplace_back(std::max<std::uint64_t>(1, grn_ii_estimate_size(&database.ctx, ii, id)), id);
    std::sort(tokens.rbegin(), tokens.rend());
    std::vector<char> matched(held.size(), 0);
    std::vector<std::size_t> open(held.size()); // the documents not matched yet
    std::iota(open.begin(), open.end(), 0);
    std::size_t matchedSince = 0; // since open was last pruned
    for (const auto &[postings, id] : tokens) {
        if (open.empty())
            break;
        const grn_id lastDocument = held[open.back()];
        grn_ii_cursor *cursor =
            grn_ii_cursor_open(&database.ctx, ii, id, held[open.front()], lastDocument, elements, 0);
        const std::uint64_t far = std::max<std::uint64_t>(1, documentsHeld / postings) * TPostings::SeekPostings;
        const grn_posting *posting = cursor ? grn_ii_cursor_next(&database.ctx, cursor) : nullptr;
        for (std::size_t k = 0; posting && k < open.size();) {
            const grn_id document = held[open[k]];
            if (posting->rid < document) {
                if (document - posting->rid > far) {
                    // Far behind: opened again there, the cursor passes
                    // over the postings between without reading them.
                    grn_ii_cursor_close(&database.ctx, cursor);
                    cursor = grn_ii_cursor_open(&database.ctx, ii, id, document, lastDocument, elements, 0);
                }
                posting = cursor ? grn_ii_cursor_next(&database.ctx, cursor) : nullptr;
            } else if (posting->rid > document) {
                const grn_id rid = posting->rid;
                k = static_cast<std::size_t>(std::lower_bound(open.begin() + static_cast<std::ptrdiff_t>(k), open.end(),
                                                              rid,
                                                              [&](std::size_t h, grn_id r) { return held[h] < r; }) -
                                             open.begin());
            } else {
                if (!matched[open[k]]) {
                    const std::uint32_t *w = wanted.data() + wantedFrom[open[k]];
                    const std::uint32_t *end = wanted.data() + wantedFrom[open[k] + 1];
                    while (w < end) {
                        const grn_posting *place = grn_ii_cursor_next_pos(&database.ctx, cursor);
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
                posting = grn_ii_cursor_next(&database.ctx, cursor);
            }
        }
        if (cursor)
            grn_ii_cursor_close(&database.ctx, cursor);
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

} // namespace

// The documents holding a pattern, every term in them: of those
// holding every slot, only these have their positions compared.
long long PatternDocuments(TGroongaDatabase &database, const TPattern &pattern, long long start, std::size_t limit,
                           std::vector<grn_id> &ids)
{
    const std::vector<TPatternSlot> &slots = pattern.slots;
    if (slots.empty())
        return 0;
    if (EndsInUnion(database, pattern))
        return UnionEndDocuments(database, pattern, start, limit, ids);
    // Each term's slots, from and to.
    std::vector<std::pair<std::size_t, std::size_t>> termSlots;
    for (std::size_t s = 0; s < slots.size(); ++s)
        if (s == 0 || slots[s].term != slots[s - 1].term)
            termSlots.emplace_back(s, s + 1);
        else
            termSlots.back().second = s + 1;
    long long count = 0;
    WalkDocuments(database, slots,
                  [&](grn_id document, std::vector<std::unique_ptr<TPostings>> &postings,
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

long long PatternOccurrences(TGroongaDatabase &database, const TPattern &pattern, long long &documents)
{
    documents = 0;
    const std::vector<TPatternSlot> &slots = pattern.slots;
    if (slots.empty() || pattern.positions.empty())
        return 0;
    const std::int64_t positions = pattern.positions.front();
    long long occurrences = 0;
    if (pattern.tallied && slots.size() == 1 && slots[0].ids.size() == 1 && !slots[0].list) {
        auto *ii = reinterpret_cast<grn_ii *>(database.textIndex);
        const int elements = static_cast<int>(grn_ii_get_n_elements(&database.ctx, ii));
        grn_ii_cursor *cursor =
            grn_ii_cursor_open(&database.ctx, ii, slots[0].ids[0], GRN_ID_NIL, GRN_ID_MAX, elements, 0);
        if (!cursor)
            return 0;
        while (const grn_posting *posting = grn_ii_cursor_next(&database.ctx, cursor)) {
            occurrences += posting->tf;
            ++documents;
        }
        grn_ii_cursor_close(&database.ctx, cursor);
        return occurrences;
    }
    WalkDocuments(database, slots,
                  [&](grn_id, std::vector<std::unique_ptr<TPostings>> &postings, const std::vector<std::size_t> &of,
                      std::vector<std::size_t> &next) {
                      const long long before = occurrences;
                      for (std::int64_t at = 0; TermFrom(postings, of, next, slots, 0, slots.size(), at);
                           at += positions)
                          ++occurrences;
                      documents += occurrences > before ? 1 : 0;
                  });
    return occurrences;
}
