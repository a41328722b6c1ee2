#pragma once
// Where each lemma occurs in a shard's documents, made from the kept words
// so that a count by lemma reads only the lemmas it asks for. For each
// lemma: how many documents hold it, and for each of them its places, each
// the word's position, whether whitespace came before it, and which of the
// lemma's forms it has; and for each form, its places in all. Two common
// lemmas one right after the other (は、, し た) stand in nearly every
// document, so each such pair has a list of its own too, and a sequence is
// read from its pairs instead of from both lemmas' long lists. Kept beside
// the shard's words in a file of its own (`lemmas`), written under a name
// of its own that takes the file's name when whole, and read through a
// mapping, every part checked against the words it was made from.

#include "words/WordsFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

std::string LemmaIndexPath(const std::string &shardFolder);

// A lemma is common when it makes at least one word in this many of its
// shard (the 1,024 commonest at most); a pair of common lemmas with no
// whitespace between gets a list.
constexpr std::uint64_t CommonLemmaShare = 1000;
// The places a lemma index holds in memory while it is made, about.
constexpr std::size_t LemmaPartBudget = 64 << 20;

// Makes the shard's lemma index from its words, holding about budget bytes
// of places at a time (reading the words again for each part), the
// documents read on threads, each a run of them (the file is the same for
// any number); false when going() (asked on the calling thread alone) said
// to stop (nothing is left behind). Throws std::runtime_error when it
// cannot be written. commonShare 0 lists no pairs.
bool WriteLemmaIndex(
    const TWordsFile &words, long long lastId, const std::string &path,
    const std::function<bool()> &going = [] { return true; }, std::size_t budget = LemmaPartBudget,
    std::uint64_t commonShare = CommonLemmaShare, unsigned threads = 1);

// A place of a lemma (or a pair's first lemma) in a document.
struct TLemmaPlace {
    std::uint32_t position = 0; // the word's, in the document
    std::uint32_t entry = 0;    // its form and lemma, as the words file numbers them
    bool gap = false;           // whitespace before it
};

class TLemmaIndex {
public:
    // The index of the lemmas of words (which it keeps), or none when the
    // file is missing, not whole or not made from those words.
    static std::unique_ptr<TLemmaIndex> Open(const std::string &path, std::shared_ptr<const TWordsFile> words);
    ~TLemmaIndex();
    TLemmaIndex(const TLemmaIndex &) = delete;
    TLemmaIndex &operator=(const TLemmaIndex &) = delete;

    const TWordsFile &Words() const { return *words_; }
    // Documents that hold the lemma, and its places in them.
    std::uint64_t Documents(std::uint32_t lemma) const { return lemma < lemmas_ ? documents_[lemma] : 0; }
    std::uint64_t Places(std::uint32_t lemma) const;
    // The lemma's entries (its forms), each with its places.
    std::uint32_t EntryCount(std::uint32_t lemma) const
    {
        return lemma < lemmas_ ? entryStarts_[lemma + 1] - entryStarts_[lemma] : 0;
    }
    std::uint32_t Entry(std::uint32_t lemma, std::uint32_t i) const { return entryIds_[entryStarts_[lemma] + i]; }
    // The bits that name one of the lemma's forms.
    std::uint8_t FormBits(std::uint32_t lemma) const { return lemma < lemmas_ ? bits_[lemma] : 0; }
    std::uint64_t EntryPlaces(std::uint32_t lemma, std::uint32_t i) const
    {
        return entryPlaces_[entryStarts_[lemma] + i];
    }

    // The pairs of common lemmas listed: each is its first lemma right
    // before its second, with no whitespace between.
    std::uint32_t Pairs() const { return pairs_; }
    std::optional<std::uint32_t> FindPair(std::uint32_t first, std::uint32_t second) const;
    // Whether the lemma stands in a listed pair. It is then common, and
    // since every pair of common lemmas that the documents hold is listed,
    // two such lemmas with no pair's list never stand one right after the
    // other.
    bool Paired(std::uint32_t lemma) const { return lemma < lemmas_ && paired_[lemma]; }
    std::uint32_t PairFirst(std::uint32_t pair) const { return static_cast<std::uint32_t>(pairKeys_[pair] >> 32); }
    std::uint32_t PairSecond(std::uint32_t pair) const { return static_cast<std::uint32_t>(pairKeys_[pair]); }
    std::uint64_t PairDocuments(std::uint32_t pair) const { return pair < pairs_ ? documents_[lemmas_ + pair] : 0; }
    std::uint64_t PairPlaces(std::uint32_t pair) const { return pair < pairs_ ? pairPlaces_[pair] : 0; }
    // A pair's form (as its places give it) as its two words' entries.
    std::pair<std::uint32_t, std::uint32_t> PairEntries(std::uint32_t pair, std::uint32_t form) const;

    // The documents that hold a lemma (or a pair), in the order of their
    // ids.
    class TPostings {
    public:
        // The next document; false at the end, or where the file does not
        // read (then Broken()).
        bool Next();
        long long Id() const { return id_; }
        std::uint32_t PlaceCount() const { return count_; }
        // The document's places, in order; false where they do not read.
        bool Places(std::vector<TLemmaPlace> &places);
        // The same, packed: each place's position times two, plus one
        // where whitespace came before it; and which of the lemma's forms
        // it is (see Entry; a pair's, see PairEntries).
        bool Places(std::vector<std::uint32_t> &positions, std::vector<std::uint32_t> &forms);
        bool Broken() const { return broken_; }

    private:
        friend class TLemmaIndex;
        const TLemmaIndex *index_ = nullptr;
        std::uint32_t lemma_ = 0; // a pair's first
        // A place's form: the first lemma's form, then the second's in the
        // low bits (none for a lemma alone).
        std::uint8_t bits_ = 0;
        std::uint8_t lowBits_ = 0;
        std::uint32_t forms_ = 0;
        std::uint32_t lowForms_ = 1;
        const unsigned char *at_ = nullptr;
        const unsigned char *end_ = nullptr;
        const unsigned char *places_ = nullptr;
        const unsigned char *placesEnd_ = nullptr;
        long long id_ = -1;
        std::uint32_t count_ = 0;
        bool broken_ = false;
        std::vector<std::uint32_t> positions_;
        std::vector<std::uint32_t> found_;
    };
    TPostings Postings(std::uint32_t lemma) const;
    TPostings PairPostings(std::uint32_t pair) const;

private:
    TLemmaIndex() = default;
    bool Read(const TWordsFile &words);
    std::shared_ptr<const TWordsFile> words_;
    TMappedFile file_;
    TPostings ListAt(std::uint32_t list, std::uint32_t first, std::uint8_t lowBits, std::uint32_t lowForms) const;
    std::uint32_t lemmas_ = 0;
    std::uint32_t pairs_ = 0;
    long long lastId_ = 0;
    // The lists: each lemma's, then each pair's.
    const std::uint64_t *postingStarts_ = nullptr; // lemmas + pairs + 1
    const std::uint64_t *documents_ = nullptr;     // lemmas + pairs
    const std::uint64_t *pairKeys_ = nullptr;      // first << 32 | second, rising
    const std::uint64_t *pairPlaces_ = nullptr;
    const std::uint32_t *entryStarts_ = nullptr; // lemmas + 1
    const std::uint32_t *entryIds_ = nullptr;
    const std::uint64_t *entryPlaces_ = nullptr;
    std::vector<std::uint8_t> bits_; // per lemma: the bits that name one of its forms
    std::vector<bool> paired_;       // per lemma: whether it stands in a listed pair
};

// The lemma indexes of the shards in use, each opened (and checked) once
// and kept while it and the words it was made from stay the same files.
class TLemmaShelf {
public:
    explicit TLemmaShelf(TWordsShelf &words) : words_(words) {}
    // The lemma index of the shard in folder, or none where it is not kept.
    std::shared_ptr<const TLemmaIndex> Get(const std::string &folder, long long lastId);

private:
    TWordsShelf &words_;
    TKeptFiles<TLemmaIndex> indexes_;
};
