/*
 * Turns a keyword into terms of lemmas and counts them over the shards. LemmaTerms cuts each term
 * into words, and CountByLemma takes the shards' indexes from the shelf, counts on up to two
 * threads and merges the parts by source and by form. TLemmaCounter ties these together under one
 * lock, loading the dictionary at the first count that finds one.
 */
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
        // U8_NEXT gives a negative value for malformed bytes and has already moved past them, so
        // the loop goes on.
        if (c < 0)
            continue;
        // Script extensions count too, so a mark shared by hiragana and katakana, such as ー, is
        // enough.
        for (const UScriptCode script : {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA})
            if (uscript_hasScript(c, script))
                return true;
    }
    return false;
}

// One term without kana or kanji rejects the whole keyword, so a mixed keyword is never counted
// half by lemma.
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

// Occurrences stay -1 throughout for several terms. A source with one unindexed shard is left out
// whole, its indexed shards too, so no partial figure appears for it.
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
    // Asked by source; a true answer also means that indexes[s] is not null.
    const auto counted = [&](std::size_t s) {
        return std::find(count.withoutLemmas.begin(), count.withoutLemmas.end(), shards[s].source) ==
               count.withoutLemmas.end();
    };
    // The shards on two threads, each taking the next not yet taken (a
    // sequence of common lemmas walks long lists in each).
    std::vector<TLemmaShardCount> parts(shards.size());
    // Each s is handed out once, so a part is written by one thread alone and needs no lock; the
    // merge waits for the join.
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t s; (s = next++) < shards.size();)
            if (counted(s))
                parts[s] = CountInShard(*indexes[s], terms);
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
        // A new source starts at -1, which max lifts to 0: parts of 5 and 3 give 5, then 8.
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
    // The map gave the forms in byte order, and the stable sort keeps that order among equal
    // counts.
    std::stable_sort(count.forms.begin(), count.forms.end(),
                     [](const TLemmaForm &a, const TLemmaForm &b) { return a.count > b.count; });
    return count;
}

TLemmaCounter::TLemmaCounter(std::string dictionary) : places_{std::move(dictionary), {}} {}

TLemmaCounter::TLemmaCounter(TUniDicPlaces places) : places_(std::move(places)) {}

TLemmaCounter::~TLemmaCounter() = default;

TLemmaCounter::TAnswer TLemmaCounter::Count(const std::string &keyword, const std::vector<TShardMatches> &shards)
{
    TAnswer answer;
    const std::lock_guard<std::mutex> one(lock_);
    // A missing dictionary leaves cutter_ null, so the next count looks for it again.
    if (!cutter_) {
        const std::string dictionary = places_.Found();
        if (dictionary.empty()) {
            answer.state = TState::NoDictionary;
            return answer;
        }
        // The model is made before the cutter built on it, and, declared first, is destroyed after
        // it.
        model_ = std::make_unique<TWordModel>(dictionary);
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
