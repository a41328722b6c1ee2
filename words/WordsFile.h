#pragma once
// The words of a shard's documents, kept beside its index in one file:
// each document's words in order (each a form, with its lemma, and
// whether whitespace came before it), and the shard's tables of forms and
// of lemmas, each sorted with how often it occurs. Written once, when the
// words of every document are cut, under a name of its own that takes the
// file's name when whole; read through a mapping.

#include "words/WholeFile.h"
#include "words/WordCutter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The file of a shard's words, in the shard's folder.
std::string WordsFilePath(const std::string &shardFolder);

class TWordsWriter {
public:
    // Documents have ids up to lastId; throws std::runtime_error when the
    // file cannot be made.
    TWordsWriter(std::string path, long long lastId);
    ~TWordsWriter();
    TWordsWriter(const TWordsWriter &) = delete;
    TWordsWriter &operator=(const TWordsWriter &) = delete;

    // A document's words, cut from its normalised text; in the order of
    // the ids.
    void Add(long long id, std::string_view text, const std::vector<TCutWord> &words);
    // Writes the tables and gives the file its name; throws when it cannot.
    void Finish();

private:
    TWholeFileOut out_;
    long long lastId_;
    std::vector<std::uint64_t> starts_; // each document's words, by id
    long long nextId_ = 0;              // ids below have their start
    // A word's form and lemma, as one entry of the words.
    std::unordered_map<std::string, std::uint32_t> entryIds_;
    struct TEntry {
        std::string form;
        std::string lemma;
        std::uint64_t count = 0;
    };
    std::vector<TEntry> entries_;
    std::uint64_t words_ = 0;
    std::string encoded_;
};

// One word of a document as kept.
struct TKeptWord {
    std::uint32_t entry = 0;
    bool gap = false;
};

class TWordsFile {
public:
    // The shard's words, or nothing when the file is missing, not whole
    // or not for a shard of documents up to lastId.
    static std::unique_ptr<TWordsFile> Open(const std::string &path, long long lastId);
    ~TWordsFile();
    TWordsFile(const TWordsFile &) = delete;
    TWordsFile &operator=(const TWordsFile &) = delete;

    // A document's words; false (and none) for an id with none kept or a
    // record that does not read.
    bool Document(long long id, std::vector<TKeptWord> &words) const;

    std::uint32_t Forms() const { return forms_.count; }
    std::uint32_t Lemmas() const { return lemmas_.count; }
    std::string_view Form(std::uint32_t form) const { return forms_.Text(form); }
    std::uint64_t FormCount(std::uint32_t form) const { return forms_.Count(form); }
    std::string_view Lemma(std::uint32_t lemma) const { return lemmas_.Text(lemma); }
    std::uint64_t LemmaCount(std::uint32_t lemma) const { return lemmas_.Count(lemma); }
    std::optional<std::uint32_t> FindForm(std::string_view form) const { return forms_.Find(form); }
    std::optional<std::uint32_t> FindLemma(std::string_view lemma) const { return lemmas_.Find(lemma); }
    // An entry's form and lemma.
    std::uint32_t FormOf(std::uint32_t entry) const { return entry < entryCount_ ? entries_[2 * entry] : 0; }
    std::uint32_t LemmaOf(std::uint32_t entry) const { return entry < entryCount_ ? entries_[2 * entry + 1] : 0; }
    std::uint32_t Entries() const { return entryCount_; }
    // Words in all the shard's documents.
    std::uint64_t TotalWords() const { return totalWords_; }
    // The highest id of the shard's documents.
    long long LastId() const { return lastId_; }

private:
    TWordsFile() = default;
    // A sorted table of texts, each with how often it occurs.
    struct TTable {
        const std::uint64_t *offsets = nullptr; // count + 1
        const std::uint64_t *counts = nullptr;
        const char *texts = nullptr;
        std::uint32_t count = 0;
        std::string_view Text(std::uint32_t i) const
        {
            return i < count
                       ? std::string_view(texts + offsets[i], static_cast<std::size_t>(offsets[i + 1] - offsets[i]))
                       : std::string_view();
        }
        std::uint64_t Count(std::uint32_t i) const { return i < count ? counts[i] : 0; }
        std::optional<std::uint32_t> Find(std::string_view text) const;
    };
    bool Read(long long lastId);
    TMappedFile file_;
    const std::uint64_t *starts_ = nullptr; // lastId + 2
    long long lastId_ = 0;
    std::uint64_t streamEnd_ = 0;
    const std::uint32_t *entries_ = nullptr; // form, lemma
    std::uint32_t entryCount_ = 0;
    TTable forms_;
    TTable lemmas_;
    std::uint64_t totalWords_ = 0;
};

// The words files of the shards in use, each opened (and checked) once and
// kept while it stays the same file.
class TWordsShelf {
public:
    // The words of the shard in folder, or none where they are not kept.
    std::shared_ptr<const TWordsFile> Get(const std::string &folder, long long lastId);

private:
    TKeptFiles<TWordsFile> files_;
};
