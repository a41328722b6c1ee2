#pragma once
// Where each lemma occurs in a shard's documents, made from the kept words
// so that a count by lemma reads only the lemmas it asks for. For each
// lemma: how many documents hold it, and for each of them its places, each
// the word's position, whether whitespace came before it, and which of the
// lemma's forms it has; and for each form, its places in all. Kept beside
// the shard's words in a file of its own (`lemmas`), written under a name
// of its own that takes the file's name when whole, and read through a
// mapping, every part checked against the words it was made from.

#include "words/WordsFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

std::string LemmaIndexPath(const std::string &shardFolder);

// Makes the shard's lemma index from its words, holding about budget bytes
// of places at a time (reading the words again for each part); false when
// going() said to stop between parts (nothing is left behind). Throws
// std::runtime_error when it cannot be written.
bool WriteLemmaIndex(
    const TWordsFile &words, long long lastId, const std::string &path,
    const std::function<bool()> &going = [] { return true; }, std::size_t budget = 64 << 20);

// A place of a lemma in a document.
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

    // The documents that hold a lemma, in the order of their ids.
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
        // it is (see Entry).
        bool Places(std::vector<std::uint32_t> &positions, std::vector<std::uint32_t> &forms);
        bool Broken() const { return broken_; }

    private:
        friend class TLemmaIndex;
        const TLemmaIndex *index_ = nullptr;
        std::uint32_t lemma_ = 0;
        const unsigned char *at_ = nullptr;
        const unsigned char *end_ = nullptr;
        const unsigned char *places_ = nullptr;
        const unsigned char *placesEnd_ = nullptr;
        long long id_ = -1;
        std::uint32_t count_ = 0;
        bool broken_ = false;
        std::vector<std::uint32_t> positions_;
        std::vector<std::uint32_t> forms_;
    };
    TPostings Postings(std::uint32_t lemma) const;

private:
    TLemmaIndex() = default;
    bool Read(const TWordsFile &words);
    std::shared_ptr<const TWordsFile> words_;
    const unsigned char *map_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t lemmas_ = 0;
    long long lastId_ = 0;
    const std::uint64_t *postingStarts_ = nullptr; // lemmas + 1
    const std::uint64_t *documents_ = nullptr;
    const std::uint32_t *entryStarts_ = nullptr; // lemmas + 1
    const std::uint32_t *entryIds_ = nullptr;
    const std::uint64_t *entryPlaces_ = nullptr;
    std::vector<std::uint8_t> bits_; // per lemma: the bits that name one of its forms
};

// The lemma indexes of the shards in use, each opened (and checked) once
// and kept while it and the words it was made from stay the same files.
class TLemmaShelf {
public:
    explicit TLemmaShelf(TWordsShelf &words) : words_(words) {}
    // The lemma index of the shard in folder, or none where it is not kept.
    std::shared_ptr<const TLemmaIndex> Get(const std::string &folder, long long lastId);

private:
    struct TKept {
        unsigned long long inode = 0;
        long long mtimeNs = 0;
        std::shared_ptr<const TLemmaIndex> index;
    };
    TWordsShelf &words_;
    std::mutex lock_;
    std::unordered_map<std::string, TKept> kept_;
};
