#include "words/LemmaShardCount.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace {

// A term in one shard: the documents that hold it (when they are asked
// for), how many, its occurrences, and the forms it was found in (as the
// entries of its words).
struct TTermFound {
    std::vector<long long> ids;
    long long documents = 0;
    long long occurrences = 0;
    std::map<std::vector<std::uint32_t>, long long> forms;
};

// A list a sequence is read from: a lemma's, or a pair's that stands for
// two lemmas in a row.
struct TPart {
    std::size_t offset = 0; // of its (first) lemma in the sequence
    bool pair = false;
    std::uint32_t list = 0; // the lemma, or the pair
};

// The lists that cover a sequence's lemmas with the fewest places and
// documents to read: each lemma read from its own list or from a listed
// pair's that holds it (pairs may overlap). The first starts the sequence.
std::vector<TPart> Cover(const TLemmaIndex &index, const std::vector<std::uint32_t> &lemmas)
{
    const std::size_t n = lemmas.size();
    constexpr std::uint64_t None = ~0ULL;
    // cost[t]: the least read to cover the first t lemmas, and the last
    // list that does it with what covered the lemmas before.
    std::vector<std::uint64_t> cost(n + 1, None);
    std::vector<TPart> last(n + 1);
    std::vector<std::size_t> before(n + 1, 0);
    cost[0] = 0;
    const auto offer = [&](std::size_t t, std::size_t from, std::uint64_t more, TPart part) {
        // (A list's figures, as a file gives them, do not run past what a
        // sum of them holds.)
        more = std::min<std::uint64_t>(more, 1ULL << 48);
        if (cost[from] != None && cost[from] + more < cost[t]) {
            cost[t] = cost[from] + more;
            last[t] = part;
            before[t] = from;
        }
    };
    for (std::size_t t = 1; t <= n; ++t) {
        const std::uint32_t lemma = lemmas[t - 1];
        offer(t, t - 1, index.Places(lemma) + index.Documents(lemma), TPart{t - 1, false, lemma});
        if (t < 2)
            continue;
        if (const auto pair = index.FindPair(lemmas[t - 2], lemma)) {
            const std::uint64_t read = index.PairPlaces(*pair) + index.PairDocuments(*pair);
            offer(t, t - 2, read, TPart{t - 2, true, *pair});
            offer(t, t - 1, read, TPart{t - 2, true, *pair});
        }
    }
    std::vector<TPart> parts;
    for (std::size_t t = n; t > 0; t = before[t])
        parts.push_back(last[t]);
    std::reverse(parts.begin(), parts.end());
    return parts;
}

// Walks the lists of a term's lemmas (or pairs of them) together: in each
// document that holds them all, the places where the lemmas stand in a
// row, each after the one before.
void WalkSequence(const TLemmaIndex &index, const std::vector<std::uint32_t> &lemmas, bool wantIds, bool wantForms,
                  TTermFound &found)
{
    const std::size_t n = lemmas.size();
    // Two common lemmas that no pair's list joins never stand together,
    // so the sequence is nowhere: none of the long lists of common lemmas
    // need be read to say so.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (index.Paired(lemmas[i]) && index.Paired(lemmas[i + 1]) && !index.FindPair(lemmas[i], lemmas[i + 1]))
            return;
    const std::vector<TPart> parts = Cover(index, lemmas);
    const std::size_t k = parts.size();
    std::vector<TLemmaIndex::TPostings> lists;
    for (const TPart &part : parts) {
        lists.push_back(part.pair ? index.PairPostings(part.list) : index.Postings(part.list));
        if (!lists.back().Next())
            return;
    }
    // Each list's places in the document: position × 2 + whitespace
    // before, and which of its forms.
    std::vector<std::vector<std::uint32_t>> positions(k);
    std::vector<std::vector<std::uint32_t>> forms(k);
    std::vector<const std::uint32_t *> from(k);
    std::vector<const std::uint32_t *> to(k);
    std::vector<std::uint32_t> entries(n);
    // The forms of each place tallied as one number, each list's form in
    // bits of its own, where they fit (a map of the entries is slow at the
    // millions of places of common lemmas); named once, at the end.
    std::vector<unsigned> shifts(k, 0);
    std::vector<unsigned> widths(k, 0);
    unsigned bits = 0;
    for (std::size_t i = 0; i < k; ++i) {
        shifts[i] = bits;
        widths[i] = index.FormBits(lemmas[parts[i].offset]) +
                    (parts[i].pair ? index.FormBits(lemmas[parts[i].offset + 1]) : 0U);
        bits += widths[i];
    }
    const bool packed = bits <= 64;
    const auto name = [&](std::size_t i, std::uint32_t form) {
        if (parts[i].pair) {
            const auto [first, second] = index.PairEntries(parts[i].list, form);
            entries[parts[i].offset] = first;
            entries[parts[i].offset + 1] = second;
        } else {
            entries[parts[i].offset] = index.Entry(parts[i].list, form);
        }
    };
    std::unordered_map<std::uint64_t, long long> tally;
    const auto named = [&] {
        for (const auto &[key, count] : tally) {
            for (std::size_t i = 0; i < k; ++i) {
                name(i, widths[i] == 0 ? 0U
                                       : static_cast<std::uint32_t>((key >> shifts[i]) & (~0ULL >> (64 - widths[i]))));
            }
            found.forms[entries] += count;
        }
    };
    for (;;) {
        long long id = 0;
        for (const auto &list : lists)
            id = std::max(id, list.Id());
        bool together = true;
        for (auto &list : lists) {
            while (list.Id() < id)
                if (!list.Next())
                    return named();
            together = together && list.Id() == id;
        }
        if (!together)
            continue;
        for (std::size_t i = 0; i < k; ++i)
            if (!lists[i].Places(positions[i], forms[i]))
                return named();
        long long here = 0;
        std::uint64_t free = 0; // the next place may start here
        for (std::size_t i = 0; i < k; ++i) {
            from[i] = positions[i].data();
            to[i] = from[i] + positions[i].size();
        }
        for (const std::uint32_t *first = from[0]; first < to[0]; ++first) {
            const std::uint64_t start = *first >> 1;
            if (start < free)
                continue;
            bool inRow = true;
            bool more = true; // places of every list left after this one
            for (std::size_t i = 1; inRow && i < k; ++i) {
                // The list's word (the first lemma listed starts the
                // sequence; the others are after it) with no whitespace
                // before it.
                const std::uint64_t want = (start + parts[i].offset) << 1;
                const std::uint32_t *&next = from[i];
                while (next < to[i] && *next < want)
                    ++next;
                more = next < to[i];
                inRow = more && *next == want;
            }
            if (!more)
                break;
            if (!inRow)
                continue;
            ++here;
            free = start + n;
            if (wantForms) {
                const auto form = [&](std::size_t i) {
                    return i == 0 ? forms[0][static_cast<std::size_t>(first - positions[0].data())]
                                  : forms[i][static_cast<std::size_t>(from[i] - positions[i].data())];
                };
                if (packed) {
                    std::uint64_t key = 0;
                    for (std::size_t i = 0; i < k; ++i)
                        if (widths[i] > 0)
                            key |= static_cast<std::uint64_t>(form(i)) << shifts[i];
                    ++tally[key];
                } else {
                    for (std::size_t i = 0; i < k; ++i)
                        name(i, form(i));
                    ++found.forms[entries];
                }
            }
        }
        if (here > 0) {
            ++found.documents;
            found.occurrences += here;
            if (wantIds)
                found.ids.push_back(id);
        }
        for (auto &list : lists)
            if (!list.Next())
                return named();
    }
}

// A term in a shard.
TTermFound FindTerm(const TLemmaIndex &index, const std::vector<std::uint32_t> &lemmas, bool wantIds, bool wantForms)
{
    TTermFound found;
    if (lemmas.size() > 1) {
        WalkSequence(index, lemmas, wantIds, wantForms, found);
        return found;
    }
    // One word: its figures are kept.
    const std::uint32_t lemma = lemmas.front();
    found.documents = static_cast<long long>(index.Documents(lemma));
    found.occurrences = static_cast<long long>(index.Places(lemma));
    if (wantForms)
        for (std::uint32_t i = 0; i < index.EntryCount(lemma); ++i)
            if (index.EntryPlaces(lemma, i) > 0)
                found.forms[{index.Entry(lemma, i)}] += static_cast<long long>(index.EntryPlaces(lemma, i));
    if (wantIds)
        for (auto list = index.Postings(lemma); list.Next();)
            found.ids.push_back(list.Id());
    return found;
}

} // namespace

TLemmaShardCount CountInShard(const TLemmaIndex &index, const std::vector<TLemmaTerm> &terms)
{
    TLemmaShardCount part;
    const TWordsFile &words = index.Words();
    // Each term's lemmas as this shard numbers them; a lemma it does not
    // hold leaves the keyword out of all its documents.
    std::vector<std::vector<std::uint32_t>> ids;
    for (const TLemmaTerm &term : terms) {
        ids.emplace_back();
        for (const std::string &lemma : term.lemmas)
            if (const auto id = words.FindLemma(lemma))
                ids.back().push_back(*id);
        if (ids.back().size() != term.lemmas.size())
            return part;
    }
    if (terms.size() == 1) {
        const TTermFound found = FindTerm(index, ids.front(), false, true);
        part.documents = found.documents;
        part.occurrences = found.occurrences;
        for (const auto &[entries, n] : found.forms) {
            std::string form;
            for (const std::uint32_t entry : entries)
                form += words.Form(words.FormOf(entry));
            part.forms[form] += n;
        }
        return part;
    }
    // Several terms: the documents that hold every one.
    std::vector<long long> holding;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        TTermFound found = FindTerm(index, ids[t], true, false);
        if (t == 0) {
            holding = std::move(found.ids);
            continue;
        }
        std::vector<long long> both;
        std::set_intersection(holding.begin(), holding.end(), found.ids.begin(), found.ids.end(),
                              std::back_inserter(both));
        holding = std::move(both);
    }
    part.documents = static_cast<long long>(holding.size());
    return part;
}
