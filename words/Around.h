#pragma once
// What surrounds a keyword of one term, read from the kept words: the
// sequences of words (or of characters) that follow it and that precede
// it, and the words found near it with how strongly they go with it. Every
// occurrence counts, found in each document as the count finds it (text
// normalised alike, words whole, each place after the one before), in all
// and per source.
//
// A sequence starts where the keyword ends: when that is inside a word,
// the first word of what follows is the rest of it ("引っ越" followed by
// "し 業者"); and likewise before. Sequences running past the document's
// start or end are not counted in their list.

#include "index/IndexSet.h"
#include "words/DocumentWords.h"
#include "words/KeywordPlaces.h"
#include "words/SequenceTally.h"
#include "words/WordsFile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TAroundAsked {
    std::string keyword;     // one term
    bool characters = false; // sequences of characters rather than words
    int length = 1;          // words (1 to MaxWords) or characters (1 to MaxCharacters)
    int window = 5;          // the collocates': words either side
    long long minimum = 5;   // the collocates': at least as many times near it
    std::size_t rows = 100;  // the first rows of each list
    // The collocates' order.
    enum class TOrder { Count, LogDice, MI } order = TOrder::Count;
    static constexpr int MaxWords = 3;
    static constexpr int MaxCharacters = 4;
    static constexpr int MaxWindow = 10;
};

// A sequence that follows or precedes the keyword.
struct TAroundSequence {
    std::string text;    // words parted by spaces
    std::string keyword; // the keyword with the sequence, as a keyword of its own
    long long count = 0; // in all
    std::vector<long long> bySource;
};

// A word near the keyword.
struct TCollocate {
    std::string word;
    long long together = 0; // within the window of an occurrence
    long long corpus = 0;   // in the corpus
    double logDice = 0;     // 14 + log2(2 f(xy) / (f(x) + f(y)))
    double mi = 0;          // log2(f(xy) N / (f(x) f(y)))
    std::vector<long long> togetherBySource;
    std::vector<long long> corpusBySource;
};

struct TAroundResult {
    std::vector<std::string> sources;
    long long occurrences = 0; // of the keyword, read
    std::vector<long long> occurrencesBySource;
    long long words = 0; // in the corpus
    std::vector<long long> wordsBySource;
    long long documents = 0;                // read
    bool whole = true;                      // every occurrence read (false: the time ran out)
    std::vector<TAroundSequence> following; // the first rows, the most frequent first
    std::vector<TAroundSequence> preceding;
    std::vector<TCollocate> collocates; // at least the minimum, the first rows in the order asked
    // How many rows each list has in all.
    std::size_t followingRows = 0;
    std::size_t precedingRows = 0;
    std::size_t collocateRows = 0;
    std::vector<std::string> withoutWords; // sources with a shard whose words are not kept
};

class TAroundCount {
public:
    TAroundCount(TAroundAsked asked, std::vector<std::string> sources);

    // Reads the documents with those ids of a shard of the source'th
    // source, whose words are kept in words (which must outlive this).
    // Returns false, having stopped, once the time is past until.
    bool AddShard(std::size_t source, const TWordsFile &words, const std::vector<long long> &ids,
                  std::chrono::steady_clock::time_point until, const std::function<void()> &tick = {});
    // The lists, most frequent first. Once only.
    TAroundResult Result();

private:
    using TKey = TSequenceTally::TKey;
    std::uint32_t Global(std::string_view text);
    std::vector<TAroundSequence> Sequences(TSequenceTally &tally, bool following, std::size_t &rows) const;
    // A sequence's text as its row shows it: its parts parted by spaces.
    void SequenceText(const TKey &key, std::string &text) const;
    void Document(std::size_t source, const TWordsFile &words, const std::vector<TKeptWord> &kept);

    TAroundAsked asked_;
    std::string form_; // the keyword as normalised
    std::vector<std::string> sources_;
    std::unordered_map<std::string, std::uint32_t> globalIds_;
    std::vector<std::string> globals_;
    std::vector<std::uint32_t> shardGlobals_; // the shard being read's forms, as global ids
    TSequenceTally following_;
    TSequenceTally preceding_;
    std::vector<long long> together_; // global id × sources
    std::vector<long long> occurrences_;
    std::vector<const TWordsFile *> shards_;
    std::vector<std::size_t> shardSources_;
    long long documents_ = 0;
    bool whole_ = true;
    // The global id of a word of the document being read.
    std::uint32_t GlobalForm(const TWordsFile &words, const std::vector<TKeptWord> &kept, std::size_t word);
    std::unique_ptr<TKeywordPlaces> places_; // in the shard being read
    std::vector<TKeywordPlace> found_;
    std::string window_; // characters either side of a place
};

// What surrounds a keyword in the documents that hold it, shard by shard,
// from the words kept on the shelf; a source with a shard whose words are
// not kept is named and left out.
// progress, when given, is told now and then how many of the documents
// have been read.
using TAroundProgress = std::function<void(long long read, long long documents)>;
TAroundResult CountAround(const std::vector<TShardMatches> &shards, const TAroundAsked &asked,
                          std::chrono::steady_clock::time_point until, TWordsShelf &shelf,
                          const TAroundProgress &progress = {});

// The context of each place a keyword of one term occurs in a document,
// from the words kept on the shelf; none for a keyword of several terms or
// a shard whose words are not kept.
std::optional<std::vector<TLineContext>> KeptLineContexts(TWordsShelf &shelf, const TShardDocument &document,
                                                          const std::string &keyword);
