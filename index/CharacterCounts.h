#pragma once
// How many documents of a shard hold each character of the normalised
// text, and how many times it occurs in them: the counts of a
// one-character keyword. In the text index they are the union of every
// bigram that starts with the character, thousands of posting lists for
// the commonest ones. Counted as documents are added and removed, kept in
// the shard's Characters table; an index made before these counts were
// kept has no table for them and counts through the text index, and one
// made before the occurrences were kept does not know them.

#include "index/GroongaDatabase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A value per code point (zero until set), kept in blocks made as they are
// first written: a text touches few of the code points, and a whole table
// would take megabytes in each shard being loaded.
template <typename TValue = std::uint32_t> class TCodePointTable {
public:
    static constexpr char32_t CodePoints = 0x110000;
    TValue Get(char32_t c) const
    {
        const auto &block = blocks_[c >> Shift];
        return block ? (*block)[c & Mask] : TValue{};
    }
    TValue &At(char32_t c)
    {
        auto &block = blocks_[c >> Shift];
        if (!block)
            block = std::make_unique<TBlock>();
        return (*block)[c & Mask];
    }
    void Clear()
    {
        for (auto &block : blocks_)
            block.reset();
    }

private:
    static constexpr unsigned Shift = 12;
    static constexpr char32_t Mask = (1U << Shift) - 1;
    using TBlock = std::array<TValue, std::size_t{1} << Shift>;
    std::array<std::unique_ptr<TBlock>, (CodePoints >> Shift)> blocks_;
};

class TCharacterCounts {
public:
    explicit TCharacterCounts(TGroongaDatabase &database) : database_(database) {}

    // Reads the counts of the database's shard, once it is open, when it
    // keeps them.
    void Load();

    // Whether the shard keeps counts (an index made before them does not).
    bool Kept() const { return database_.characters != nullptr; }
    // How many documents hold the character.
    long long Of(char32_t c) const;
    // How many times it occurs in them, or -1 when the shard does not
    // know.
    long long OccurrencesOf(char32_t c) const;
    // How many characters the shard's text holds, or -1 when it does not
    // know.
    long long Characters() const;

    // Counts a document's text (as the shard keeps it) in (delta 1) or out
    // (delta -1).
    void Count(const std::string &text, long long delta);
    // Writes the counts that changed to the shard.
    void Store();
    // Lets go of what told a text's characters apart: a shard being built
    // needs it no more.
    void ForgetScratch();

private:
    bool OccurrencesKept() const { return Kept() && database_.characterOccurrences != nullptr; }
    void Tally(char32_t c, std::uint32_t times);
    bool CountEachCharacter(const std::string &value);
    std::uint32_t FormOf(char32_t c);

    struct TCounts {
        long long documents = 0;
        long long occurrences = 0;
    };
    TGroongaDatabase &database_;
    std::unordered_map<char32_t, TCounts> counts_;
    long long characters_ = 0;
    bool changed_ = false;
    // The text being counted: per code point of its normalised form, the
    // last document stamp that saw it and how many times it occurs there
    // (one entry, one look per character), and those code points in the
    // order first seen.
    struct TSeen {
        std::uint32_t stamp = 0;
        std::uint32_t times = 0;
    };
    TCodePointTable<TSeen> seenIn_;
    std::vector<char32_t> seen_;
    // Likewise for the code points of the text as it stands (nothing is
    // tallied from them until every one has a form alone).
    TCodePointTable<TSeen> codeSeenIn_;
    std::vector<char32_t> codes_;
    std::uint32_t stamp_ = 0;
    // Per code point of a text, what it normalises to alone: Unknown,
    // Joining, or where in forms_ its length and code points start, plus
    // FormsFrom.
    static constexpr std::uint32_t Unknown = 0;
    static constexpr std::uint32_t Joining = 1;
    static constexpr std::uint32_t FormsFrom = 2;
    TCodePointTable<> formAt_;
    std::vector<char32_t> forms_;
};
