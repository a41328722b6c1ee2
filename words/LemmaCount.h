#pragma once
// Counting by lemma (語彙素): a keyword is cut into words as the documents
// were (normalised alike, by the same analyser and dictionary), each term
// taken as its words' lemmas (食べた → 食べる た, 引越し → 引っ越し), and a
// document counts when it holds each term's lemmas in a row: one word after
// another with no whitespace between, every term for a keyword of several.
// A term's occurrences are counted left to right, each after the one
// before, as a string's are. Read from each shard's lemma index: a term of
// one word straight from its figures, a longer one by walking together the
// fewest lists that cover its lemmas: theirs, or their pairs' where common
// lemmas stand together.

#include "index/IndexSet.h"
#include "words/LemmaShardCount.h"
#include "words/WordCutter.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Whether a term holds a character the analyser makes words of (kana or
// kanji); one of symbols, Latin letters or digits alone is counted as a
// string instead.
bool HasJapanese(const std::string &term);

// The terms of a keyword as lemmas; none when some term has no kana or
// kanji, or the keyword has no term.
std::optional<std::vector<TLemmaTerm>> LemmaTerms(const std::string &keyword, TWordCutter &cutter);

// A form a keyword's lemmas were found in, and how often.
struct TLemmaForm {
    std::string form; // the words as they stand in the text
    long long count = 0;
};

// One source's part of a count by lemma.
struct TLemmaSource {
    long long documents = 0;    // that hold the keyword
    long long occurrences = -1; // for a keyword of one term
};

struct TLemmaCount {
    long long documents = 0;
    long long occurrences = -1; // for a keyword of one term
    std::map<std::string, TLemmaSource> bySource;
    std::vector<TLemmaForm> forms; // for one term: each form found, the most frequent first
    // Sources with a shard whose lemmas are not indexed: counted as none.
    std::vector<std::string> withoutLemmas;
};

// Counts terms by lemma in every shard listed (their ids are not used),
// from the lemma indexes on the shelf.
TLemmaCount CountByLemma(const std::vector<TShardMatches> &shards, const std::vector<TLemmaTerm> &terms,
                         TLemmaShelf &shelf);

// What the service counts by lemma with: the dictionary, loaded when first
// needed and kept, and the shards' words and lemma indexes, each opened
// once. Safe from several threads, one count at a time.
class TLemmaCounter {
public:
    // With the dictionary in a folder of its own, or the first of places
    // that holds it when it is first needed (a dictionary fetched while
    // the service runs is taken at the next count).
    explicit TLemmaCounter(std::string dictionary = InstalledUniDicFolder());
    explicit TLemmaCounter(TUniDicPlaces places);
    ~TLemmaCounter();

    enum class TState {
        Counted,
        NoDictionary, // UniDic is neither installed nor fetched
        NotWords,     // a term of no kana or kanji: counted as a string
    };
    struct TAnswer {
        TState state = TState::Counted;
        std::vector<TLemmaTerm> terms;
        TLemmaCount count;
    };
    TAnswer Count(const std::string &keyword, const std::vector<TShardMatches> &shards);

    // The words and lemma indexes kept open (what surrounds a keyword
    // reads the same words).
    TWordsShelf &Words() { return words_; }

private:
    TUniDicPlaces places_;
    std::mutex lock_;
    std::unique_ptr<TWordModel> model_;
    std::unique_ptr<TWordCutter> cutter_;
    TWordsShelf words_;
    TLemmaShelf lemmas_{words_};
};
