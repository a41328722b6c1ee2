#include "words/LemmaCount.h"

#include "corpus/Concordance.h"
#include "corpus/KeywordTerms.h"

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

bool HasJapanese(const std::string &term)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(term.data());
    const auto length = static_cast<int32_t>(term.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            continue;
        for (const UScriptCode script : {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA})
            if (uscript_hasScript(c, script))
                return true;
    }
    return false;
}

std::optional<std::vector<TLemmaTerm>> LemmaTerms(const std::string &keyword, TWordCutter &cutter)
{
    std::vector<TLemmaTerm> terms;
    std::vector<TCutWord> words;
    for (const std::string &term : KeywordTerms(keyword)) {
        if (!HasJapanese(term))
            return std::nullopt;
        TLemmaTerm lemmas{NormalizedText(term), {}};
        cutter.Cut(lemmas.form, words);
        // A word the dictionary does not know is its own lemma, as the
        // documents' words keep it.
        for (const TCutWord &word : words)
            lemmas.lemmas.push_back(word.lemma.empty() ? lemmas.form.substr(word.start, word.end - word.start)
                                                       : word.lemma);
        if (lemmas.lemmas.empty())
            return std::nullopt;
        terms.push_back(std::move(lemmas));
    }
    if (terms.empty())
        return std::nullopt;
    return terms;
}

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

// Walks the lists of a term's lemmas together: in each document that holds
// them all, the places where they stand in a row, each after the one
// before.
void WalkSequence(const TLemmaIndex &index, const std::vector<std::uint32_t> &lemmas, bool wantIds, bool wantForms,
                  TTermFound &found)
{
    const std::size_t k = lemmas.size();
    std::vector<TLemmaIndex::TPostings> lists;
    for (const std::uint32_t lemma : lemmas) {
        lists.push_back(index.Postings(lemma));
        if (!lists.back().Next())
            return;
    }
    // Each lemma's places in the document: position × 2 + whitespace
    // before, and which of its forms.
    std::vector<std::vector<std::uint32_t>> positions(k);
    std::vector<std::vector<std::uint32_t>> forms(k);
    std::vector<const std::uint32_t *> from(k);
    std::vector<const std::uint32_t *> to(k);
    std::vector<std::uint32_t> entries(k);
    // The forms of each place tallied as one number, each lemma's form in
    // bits of its own, where they fit (a map of the entries is slow at the
    // millions of places of common lemmas); named once, at the end.
    std::vector<unsigned> shifts(k, 0);
    unsigned bits = 0;
    for (std::size_t i = 0; i < k; ++i) {
        shifts[i] = bits;
        bits += index.FormBits(lemmas[i]);
    }
    const bool packed = bits <= 64;
    std::unordered_map<std::uint64_t, long long> tally;
    const auto named = [&] {
        for (const auto &[key, n] : tally) {
            for (std::size_t i = 0; i < k; ++i) {
                const unsigned width = index.FormBits(lemmas[i]);
                const std::uint64_t mask = width == 0 ? 0 : (~0ULL >> (64 - width));
                entries[i] = index.Entry(lemmas[i], static_cast<std::uint32_t>((key >> shifts[i]) & mask));
            }
            found.forms[entries] += n;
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
            bool more = true; // places of every lemma left after this one
            for (std::size_t i = 1; inRow && i < k; ++i) {
                // The i'th word after, with no whitespace before it.
                const std::uint64_t want = (start + i) << 1;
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
            free = start + k;
            if (wantForms) {
                const auto form = [&](std::size_t i) {
                    return i == 0 ? forms[0][static_cast<std::size_t>(first - positions[0].data())]
                                  : forms[i][static_cast<std::size_t>(from[i] - positions[i].data())];
                };
                if (packed) {
                    std::uint64_t key = 0;
                    for (std::size_t i = 0; i < k; ++i)
                        key |= static_cast<std::uint64_t>(form(i)) << shifts[i];
                    ++tally[key];
                } else {
                    for (std::size_t i = 0; i < k; ++i)
                        entries[i] = index.Entry(lemmas[i], form(i));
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

namespace {

// One shard's part of a count.
struct TShardCount {
    long long documents = 0;
    long long occurrences = 0;
    std::map<std::string, long long> forms;
};

TShardCount CountShard(const TLemmaIndex &index, const std::vector<TLemmaTerm> &terms)
{
    TShardCount part;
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

} // namespace

TLemmaCount CountByLemma(const std::vector<TShardMatches> &shards, const std::vector<TLemmaTerm> &terms,
                         TLemmaShelf &shelf)
{
    TLemmaCount count;
    count.occurrences = terms.size() == 1 ? 0 : -1;
    std::vector<std::shared_ptr<const TLemmaIndex>> indexes;
    for (const TShardMatches &shard : shards) {
        indexes.push_back(shelf.Get(shard.folder, shard.lastId));
        if (!indexes.back() && std::find(count.withoutLemmas.begin(), count.withoutLemmas.end(), shard.source) ==
                                   count.withoutLemmas.end())
            count.withoutLemmas.push_back(shard.source);
    }
    const auto counted = [&](std::size_t s) {
        return std::find(count.withoutLemmas.begin(), count.withoutLemmas.end(), shards[s].source) ==
               count.withoutLemmas.end();
    };
    // The shards on two threads, each taking the next not yet taken (a
    // sequence of common lemmas walks long lists in each).
    std::vector<TShardCount> parts(shards.size());
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t s; (s = next++) < shards.size();)
            if (counted(s))
                parts[s] = CountShard(*indexes[s], terms);
    };
    if (shards.size() > 1) {
        std::thread other(run);
        run();
        other.join();
    } else {
        run();
    }
    std::map<std::string, long long> forms;
    for (std::size_t s = 0; s < shards.size(); ++s) {
        if (!counted(s))
            continue;
        TLemmaSource &part = count.bySource[shards[s].source];
        part.occurrences = count.occurrences < 0 ? -1 : std::max(0LL, part.occurrences) + parts[s].occurrences;
        part.documents += parts[s].documents;
        for (const auto &[form, n] : parts[s].forms)
            forms[form] += n;
    }
    for (const auto &[source, part] : count.bySource) {
        count.documents += part.documents;
        if (count.occurrences >= 0)
            count.occurrences += part.occurrences;
    }
    for (auto &[form, n] : forms)
        count.forms.push_back(TLemmaForm{form, n});
    std::stable_sort(count.forms.begin(), count.forms.end(),
                     [](const TLemmaForm &a, const TLemmaForm &b) { return a.count > b.count; });
    return count;
}

TLemmaCounter::TLemmaCounter(std::string dictionary) : dictionary_(std::move(dictionary)) {}

TLemmaCounter::~TLemmaCounter() = default;

TLemmaCounter::TAnswer TLemmaCounter::Count(const std::string &keyword, const std::vector<TShardMatches> &shards)
{
    TAnswer answer;
    const std::lock_guard<std::mutex> one(lock_);
    if (!cutter_) {
        if (!HasUniDic(dictionary_)) {
            answer.state = TState::NoDictionary;
            return answer;
        }
        model_ = std::make_unique<TWordModel>(dictionary_);
        cutter_ = std::make_unique<TWordCutter>(*model_);
    }
    std::optional<std::vector<TLemmaTerm>> terms = LemmaTerms(keyword, *cutter_);
    if (!terms) {
        answer.state = TState::NotWords;
        return answer;
    }
    answer.terms = std::move(*terms);
    answer.count = CountByLemma(shards, answer.terms, lemmas_);
    return answer;
}
