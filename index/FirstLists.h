#pragma once
// A shard's lists of the places a token starts with a given character,
// one list per common symbol, kept in a file beside the shard's database.
// A keyword ending in a symbol after a word ("g(", "1)") takes there any
// token that starts with the symbol: in the text index that is hundreds of
// posting lists to walk side by side, here one.
//
// The file is written whole after every change to the shard and read only
// when its document count is the shard's; any record that does not decode
// ends its list, so a damaged file gives short lists, never a crash.

#include "system/MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A symbol that starts this many tokens or more gets a list; the union of
// fewer tokens costs little to walk side by side.
inline constexpr std::size_t UnionTokens = 16;

class TFirstLists {
public:
    // One list: records of document, place count, places (ascending).
    struct TList {
        const std::uint8_t *data = nullptr;
        std::size_t bytes = 0;
        const std::uint8_t *skips = nullptr; // SkipEntry bytes each
        std::size_t skipCount = 0;
        std::uint64_t documents = 0; // how many records
    };

    // The lists of the file at path, or nothing when there is no such
    // file or it is not one written for documents documents.
    static std::unique_ptr<TFirstLists> Open(const std::string &path, std::uint64_t documents);
    ~TFirstLists();
    TFirstLists(const TFirstLists &) = delete;
    TFirstLists &operator=(const TFirstLists &) = delete;

    // The list of the character, or nullptr when it has none.
    const TList *Find(char32_t c) const;
    // The characters that have lists, in ascending order.
    std::vector<char32_t> Characters() const;

    // Bytes of a skip entry: the document before a block of records (u32)
    // and where the block starts in the list (u32).
    static constexpr std::size_t SkipEntry = 8;
    // Records between skip entries.
    static constexpr std::uint32_t SkipEvery = 64;

private:
    TFirstLists() = default;
    TMappedFile map_;
    std::vector<std::pair<char32_t, TList>> lists_; // by character
};

// Walks one list in document order.
class TFirstCursor {
public:
    explicit TFirstCursor(const TFirstLists::TList &list) : list_(list) {}

    // Moves to the first document at or after target: false when there is
    // none.
    bool SkipTo(std::uint32_t target);
    std::uint32_t Document() const { return document_; }
    // The current document's next place, in ascending order: false after
    // the last.
    bool NextPlace(std::uint32_t &place);

private:
    bool Next(); // the next record
    const TFirstLists::TList &list_;
    std::size_t at_ = 0;         // where the next record starts
    std::uint32_t document_ = 0; // the current record's
    bool started_ = false;
    bool ended_ = false;
    std::size_t placesAt_ = 0;  // the current record's next place
    std::size_t placesEnd_ = 0; // and where its places end
    std::uint32_t placesLeft_ = 0;
    std::uint32_t place_ = 0;
    std::size_t nextSkip_ = 0; // the first skip entry not yet passed
};

// Writes a file of lists, characters in ascending order, each list's
// documents in ascending order; Finish puts it in place of path.
class TFirstListsWriter {
public:
    explicit TFirstListsWriter(std::string path);
    ~TFirstListsWriter();
    TFirstListsWriter(const TFirstListsWriter &) = delete;
    TFirstListsWriter &operator=(const TFirstListsWriter &) = delete;

    void Begin(char32_t c);
    // places: ascending, at least one.
    void Add(std::uint32_t document, const std::vector<std::uint32_t> &places);
    void End();
    // Throws std::runtime_error when the file cannot be written.
    void Finish(std::uint64_t documents);

private:
    void Put(std::uint64_t value);
    void Flush();
    std::string path_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0; // bytes of the file so far, buffer_ included
    struct TEntry {
        char32_t c;
        std::uint64_t offset;
        std::uint64_t bytes;
        std::uint64_t skipsOffset;
        std::uint64_t skipCount;
        std::uint64_t documents;
    };
    std::vector<TEntry> entries_;
    TEntry current_{};
    std::vector<std::uint8_t> skips_;
    std::uint32_t last_ = 0; // the last document added to the list
};
